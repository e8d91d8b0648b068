#pragma once
#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TADOClass;

// The project editor: changes the management list's current project (Tag 2) — price,
// people, fees and performance pay — writing straight into that list, so the management
// grid and its footers follow at once.
class TFrmAddEditBid : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddEditBid(QWidget *parent = nullptr);
    ~TFrmAddEditBid() override;

    QLineEdit *TxtNumber, *TxtName, *TxtUnit, *TxtGcCost, *TxtYWTC, *TxtTBF, *TxtYSTBF;
    QComboBox *CBXType, *CBXTransactor, *CBXZGHSR, *CBXSWBR, *CBXJSBR;
    QDateEdit *BidDate;
    QPlainTextEdit *BidMemo;
    QPushButton *BtnOK, *BtnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void BtnOKClick();
    bool checkBeforeSave();

    TADOClass *ADOQry;
    QVariant m_key; // the key of the project being changed
    bool m_shown = false;
};

extern TFrmAddEditBid *FrmAddEditBid;
