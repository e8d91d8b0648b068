#pragma once
#include <QDialog>

class DataGrid;
class Dataset;
class QPushButton;
class TADOClass;

// Confirmation: every registered project of every set not yet confirmed; ticking
// "是否投标" confirms it. Ticked rows stay listed (and can be cleared) until the window closes.
class TFrmBidAffirm : public QDialog {
    Q_OBJECT
public:
    // current: the key of the project to make current (0: the first).
    explicit TFrmBidAffirm(qint64 current = 0, QWidget *parent = nullptr);
    ~TFrmBidAffirm() override;

    Dataset *AffirmList() const;
    void done(int result) override; // FormClose: the last tick is saved too

    DataGrid *cxGridBidAffirm;
    QPushButton *BtnOK;

private:
    TADOClass *ADOAffirm;
};
