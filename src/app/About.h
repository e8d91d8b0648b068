/*
 * Declares the About dialog; its constructor sets and owns every public widget pointer.
 */
#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The About box.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox();
    ~TAboutBox() override;

    QLabel *ProductName;
    QLabel *Version;
    QLabel *LabelWeb;
    QPlainTextEdit *MemoInfo;
    QPushButton *OKButton;

private:
    void FormCreate();
};
