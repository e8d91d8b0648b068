#pragma once
#include <QDialog>

class QLineEdit;
class TADOClass;

// Sets a new password for the logged-in user.
class TFrmSetPass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetPass(QWidget *parent = nullptr);
    ~TFrmSetPass() override;

    void BtnOkClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TADOClass *ADOQuery;
    QLineEdit *TxtUser;
    QLineEdit *txtnewpass;
    QLineEdit *txtenterpass;
};

extern TFrmSetPass *FrmSetPass;
