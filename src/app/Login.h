#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
struct Session;

// The login dialog: the program cannot be used until a user logs in here, which puts
// the user's name and permissions in the session. Every way of closing it runs the
// login check; "关闭" and Esc end the program.
class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLogin(Session &session);
    ~TFrmLogin() override;

    QComboBox *CBxUser;
    QLineEdit *TxtPass;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    // Ends the program when the user gives up logging in. Replaceable so tests can
    // watch it; the default minimises the program's windows and leaves its event loop.
    using EndProgramHook = void (*)();
    static EndProgramHook endProgram;
    static void defaultEndProgram();

    void done(int r) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void FormCreate();
    void BtnCancelClick();
    // True when the selected user and the typed password match; shows why not otherwise.
    bool LoginCheck();
    bool tryLogin();

    Session &m_session;
};
