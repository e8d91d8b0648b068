/*
 * Declares the own-password dialog, which keeps the session by reference and deletes its query on
 * destruction.
 */
#pragma once
#include <QDialog>

class QLineEdit;
class TADOClass;
struct Session;

// Sets a new password for the session's operator.
class TFrmSetPass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetPass(const Session &session, QWidget *parent = nullptr);
    ~TFrmSetPass() override;

    void BtnOkClick();

private:
    TADOClass *ADOQuery;
    // A reference, so the session must outlive the dialog.
    const Session &m_session;
    QLineEdit *TxtUser;
    QLineEdit *txtnewpass;
    QLineEdit *txtenterpass;
};
