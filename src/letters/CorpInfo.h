#pragma once
#include <QDialog>

class DataGrid;
class QPushButton;
class TADOClass;

// The company picker: the company details of every set, to copy one into the set editor.
class TFrmCorpInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCorpInfo(QWidget *parent = nullptr);
    ~TFrmCorpInfo() override;

    DataGrid *cxGridCorp;
    QPushButton *BtnOK, *BtnCancel;

private:
    void BtnOKClick();
    TADOClass *ADOCorp;
};

extern TFrmCorpInfo *FrmCorpInfo;
