/*
 * Implements the login dialog. The constructor lays out a white header, a framed grid with the
 * user list and password field, and two buttons; FormCreate then fills the user list. Every route
 * that would accept the dialog goes through tryLogin, which wraps LoginCheck: the 登录 button via
 * done(), and the close box via closeEvent. LoginCheck hands the name, password and session to
 * UserStore::signIn and turns each outcome into a message. Cancel and Esc call the replaceable
 * endProgram hook instead of closing.
 */
#include "Login.h"
#include "ErrorHandler.h"
#include "SvgPicture.h"
#include "Messages.h"
#include "Settings.h"
#include "DataCon.h"
#include "UserStore.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

// Every path that gives up on logging in, including an unusable server, goes through this pointer.
TFrmLogin::EndProgramHook TFrmLogin::endProgram = &TFrmLogin::defaultEndProgram;

namespace {
SvgPicture *picture(const QString &file, int w, int h, QWidget *parent) { return new SvgPicture(file, w, h, parent); }
} // namespace

TFrmLogin::TFrmLogin(Session &session)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_session(session)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    // The size is set before centring, because the centring offset is taken from rect().
    setFixedSize(327, 203);
    // Centred on the screen, not over whichever window is active.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    top->setFixedHeight(50);
    auto *topLay = new QHBoxLayout(top);
    topLay->setContentsMargins(14, 4, 10, 4);
    auto *title = new QLabel(QStringLiteral("请输入用户名和密码进行登录"), top);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    topLay->addWidget(title, 1);
    topLay->addWidget(picture(QStringLiteral(":/images/login_key.svg"), 40, 40, top));

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 8, 14, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(picture(QStringLiteral(":/images/login_user.svg"), 56, 56, frame), 0, 0, 2, 1, Qt::AlignCenter);

    CBxUser = new QComboBox(frame);
    CBxUser->setObjectName(QStringLiteral("CBxUser"));
    // Not editable at first; FormCreate decides editability from the connection.
    CBxUser->setEditable(false);
    auto *lblUser = new QLabel(QStringLiteral("用户名："), frame);
    lblUser->setBuddy(CBxUser);
    CBxUser->setAccessibleName(QStringLiteral("用户名"));

    TxtPass = new QLineEdit(frame);
    TxtPass->setObjectName(QStringLiteral("TxtPass"));
    TxtPass->setEchoMode(QLineEdit::Password);
    TxtPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto *lblPass = new QLabel(QStringLiteral("密  码："), frame);
    lblPass->setBuddy(TxtPass);
    TxtPass->setAccessibleName(QStringLiteral("密  码"));
    // The hint names the configured first user, so the way into a new data file can be read from
    // the dialog itself.
    TxtPass->setToolTip(QStringLiteral("提示：请输入当前用户对应的密码进行登录。\n")
                        + QStringLiteral("      新建数据文件的默认用户为“") + Settings::firstUserName()
                        + QStringLiteral("”，其密码为新建时设置 KORVEL_FIRST_PASSWORD 的值。\n")
                        + QStringLiteral("      忘记密码：在终端运行 korvel-newdata --reset-user 用户名"));

    grid->addWidget(lblUser, 0, 1);
    grid->addWidget(CBxUser, 0, 2);
    grid->addWidget(lblPass, 1, 1);
    grid->addWidget(TxtPass, 1, 2);
    grid->setColumnStretch(2, 1);

    BtnOK = new QPushButton(QStringLiteral("登录"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("关闭"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter in the password field triggers 登录, not 关闭.
    BtnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);
    body->setSpacing(8);
    body->addWidget(frame);
    body->addLayout(buttons);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(top);
    lay->addWidget(line);
    lay->addLayout(body, 1);

    // "登录" asks the dialog to close; done() runs the check.
    connect(BtnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    // Focus starts in the password field, because FormCreate preselects the first user.
    TxtPass->setFocus();

    FormCreate();
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::FormCreate()
{
    CBxUser->clear();
    // On a server nobody's names are read before a sign-in: the list holds the names last
    // used here, and any other can be typed.
    CBxUser->setEditable(DataFrmCon && DataFrmCon->IsServer());
    CBxUser->addItems(UserStore::names());
    // With no stored names the index is -1. LoginCheck treats -1 as "no user chosen" unless the
    // box is editable.
    CBxUser->setCurrentIndex(CBxUser->count() > 0 ? 0 : -1);
}

void TFrmLogin::defaultEndProgram()
{
    // Only visible main windows are minimised; the application is then asked to exit with code 0.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            w->showMinimized();
    QCoreApplication::exit(0);
}

void TFrmLogin::BtnCancelClick() { endProgram(); }

// Esc, and any other reject(), ends the program instead of closing the dialog with Rejected.
void TFrmLogin::reject() { BtnCancelClick(); }

void TFrmLogin::done(int r)
{
    // The requested result is ignored. Any done() call, even done(Rejected), closes the dialog
    // only after a successful check, and then always as Accepted.
    Q_UNUSED(r)
    if (tryLogin())
        QDialog::done(QDialog::Accepted);
}

void TFrmLogin::closeEvent(QCloseEvent *e)
{
    // The close box and Alt+F4 log in like "登录" does.
    if (tryLogin()) {
        // Calls the base done() directly, so the check does not run a second time.
        QDialog::done(QDialog::Accepted);
        e->accept();
    } else {
        // Ignoring the event keeps the dialog open after a failed check.
        e->ignore();
    }
}

bool TFrmLogin::tryLogin()
{
    try {
        // Only std::exception is caught here; such a failure counts as not logged in.
        return LoginCheck();
    } catch (const std::exception &e) {
        // A stored password in neither known form: the general error handler says so.
        ErrorHandler::show(e);
        return false;
    }
}

bool TFrmLogin::LoginCheck()
{
    const auto tell = [this](const QString &text) {
        Messages::show(text, QStringLiteral("系统提示"), MsgIcon::Information, MsgButtons::OK, this);
    };
    // An editable box needs typed text; a fixed list needs a selected row.
    if (CBxUser->isEditable() ? CBxUser->currentText().isEmpty() : CBxUser->currentIndex() < 0) {
        tell(QStringLiteral("请选择一个正确的用户名!"));
        return false;
    }
    QString why;
    // The session is passed in so a successful sign-in can fill it. The why string receives the
    // reason used in the unusable-server message.
    switch (UserStore::signIn(CBxUser->currentText(), TxtPass->text(), m_session, &why)) {
    case UserStore::SignIn::ServerUnusable:
        Messages::show(DataFrmCon->UnusableText(why), QStringLiteral("提示"), MsgIcon::Error);
        // An unusable server ends the program. Returning false keeps the dialog from accepting in
        // the meantime.
        endProgram();
        return false;
    case UserStore::SignIn::NoSuchUser:
        tell(QStringLiteral("您选择的用户名不存在!"));
        return false;
    case UserStore::SignIn::WrongPassword:
        tell(QStringLiteral("您输入的密码不正确,请检查后重新输入？"));
        // Only a wrong password clears the field; the chosen user stays selected.
        TxtPass->clear();
        TxtPass->setFocus();
        return false;
    case UserStore::SignIn::SignedIn:
        break;
    }
    return true;
}
