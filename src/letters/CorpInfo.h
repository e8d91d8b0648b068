#pragma once
#include <QDialog>

class DataGrid;
class QPushButton;
class TADOClass;
class TFrmAddRefItem;

// The company picker: the company details of every set, to copy one into the set editor.
class TFrmCorpInfo : public QDialog {
    Q_OBJECT
public:
    // 确定 copies the chosen company into editor.
    explicit TFrmCorpInfo(TFrmAddRefItem &editor, QWidget *parent = nullptr);
    ~TFrmCorpInfo() override;

    DataGrid *cxGridCorp;
    QPushButton *BtnOK, *BtnCancel;

private:
    void BtnOKClick();
    TFrmAddRefItem &m_editor;
    TADOClass *ADOCorp;
};
