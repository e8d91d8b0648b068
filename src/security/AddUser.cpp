/*
 * Builds the dialog that adds a user or changes one, along with the pieces both password windows
 * share: the labelled input rows, their pale background and the check that the two typed passwords
 * agree. On first showing in mode 2, FormShow copies the current row's key and name. The OK click
 * passes the checked password to the user store, which adds (mode 1) or changes (mode 2) the user,
 * and then accepts. A refusal from the check or from the store leaves the dialog open.
 */
#include "AddUser.h"
#include "ADOClass.h"
#include "CustomDialogs.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "Rights.h"
#include "UserStore.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

bool CheckNewPassword(const QString &newPass, const QString &confirm, QString *password)
{
    // Both texts go through TrimBlanks before either test, and the password handed back is that
    // trimmed result, not the raw box text.
    const QString a = TrimBlanks(newPass), b = TrimBlanks(confirm);
    if (a.isEmpty() || b.isEmpty()) {
        Messages::info(QStringLiteral("密码不能为空，请请检后重新输入？"));
        return false;
    }
    if (a != b) {
        Messages::info(QStringLiteral("\"新密码\"与\"确认密码\"不一致，请检查后重新输入。"));
        return false;
    }
    *password = a;
    return true;
}

QLineEdit *AddLabelledEdit(QWidget *parent, const QString &label, const QString &name, int x, int y, int labelWidth,
                           int editWidth)
{
    auto *l = new QLabel(label, parent);
    l->setGeometry(x, y, labelWidth, 22);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    // The box starts 4 pixels right of its label; with x 20 and labelWidth 72 it sits at x 96.
    e->setGeometry(x + labelWidth + 4, y, editWidth, 22);
    l->setBuddy(e);
    QString accessible = label;
    // Both the full-width and the ASCII colon are removed, so the label "用 户 名：" gives the
    // accessible name "用 户 名".
    accessible.remove(QChar(u'：')).remove(QLatin1Char(':'));
    e->setAccessibleName(accessible);
    return e;
}

void SetInfoBackground(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
    w->setPalette(pal);
}

QString TFrmAddUser::newUserPurview() { return Permissions::newUserText(); }

TFrmAddUser::TFrmAddUser(Dataset *users, int mode, QWidget *parent) : QDialog(parent), m_users(users), m_mode(mode)
{
    setObjectName(QStringLiteral("FrmAddUser"));
    setWindowTitle(QStringLiteral("新增操作用户"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(315, 185);

    TxtUser = AddLabelledEdit(this, QStringLiteral("用 户 名："), QStringLiteral("TxtUser"), 20, 24, 72, 190);
    txtnewpass = AddLabelledEdit(this, QStringLiteral("新 密 码："), QStringLiteral("txtnewpass"), 20, 60, 72, 190);
    txtenterpass = AddLabelledEdit(this, QStringLiteral("确认密码："), QStringLiteral("txtenterpass"), 20, 96, 72, 190);
    for (QLineEdit *e : {TxtUser, txtnewpass, txtenterpass})
        SetInfoBackground(e);
    txtnewpass->setEchoMode(QLineEdit::Password);
    txtenterpass->setEchoMode(QLineEdit::Password);

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setGeometry(132, 142, 80, 26);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(220, 142, 80, 26);
    onSignal(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmAddUser::~TFrmAddUser() = default;

void TFrmAddUser::FormShow()
{
    // Only mode 2 with a nonempty list reads a row; mode 1 leaves m_key null and the name box
    // empty.
    if (m_mode == 2 && m_users && !m_users->IsEmpty()) {
        m_key = m_users->KeyValue();
        TxtUser->setText(m_users->AsString(QStringLiteral("Name")));
    }
}

void TFrmAddUser::BtnOkClick()
{
    QString password;
    if (!CheckNewPassword(txtnewpass->text(), txtenterpass->text(), &password))
        return;
    // The store calls report failure with false, and the dialog then stays open with what was
    // typed still in the boxes.
    if (m_users && m_mode == 1 && !UserStore::addUser(*m_users, TxtUser->text(), password))
        return;
    if (m_users && m_mode == 2 && !UserStore::changeUser(*m_users, m_key, TxtUser->text(), password))
        return;
    accept();
}
