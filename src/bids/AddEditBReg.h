#pragma once
#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TADOClass;

// The registration editor: registers a project in the open bid set (Tag 1) or changes the
// register's current project (Tag 2), writing straight into the register's list.
class TFrmAddEditBReg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddEditBReg(QWidget *parent = nullptr);
    ~TFrmAddEditBReg() override;

    QLineEdit *TxtNumber, *TxtName, *TxtUnit, *TxtBidAddres, *TxtArtPerson;
    QComboBox *CBXType, *CBXCautionMon, *CBXDrawing;
    QDateEdit *BidDate;
    QTimeEdit *BidTime;
    QPlainTextEdit *BidMemo;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    int mode() const;

    TADOClass *ADOQry;
    QVariant m_key; // mode 2: the key of the project being changed
};

extern TFrmAddEditBReg *FrmAddEditBReg;
