#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// Adds a report format to R_Report or B_Report. The chosen file must be a template
// of ours; a file outside the program's Report/ folder is copied there (under a free
// name), and the stored path is relative to the program folder ("Report\name.fr3").
class TFrmAddReport : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddReport(const QString &table, QWidget *parent = nullptr);

    void cxTxtReportPathPropertiesButtonClick();
    void BtnOKClick();
    QString storedPath() const { return m_stored; }

    QLineEdit *cxTxtReportPath;
    QLineEdit *TxtReportName;
    QPushButton *BtnOK;
    QPushButton *BtnClose;

private:
    QString m_table;
    QString m_stored;
};
