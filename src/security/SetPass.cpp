/*
 * Builds the dialog in which the signed-in operator sets a new password. The name box is disabled
 * and shows the session's operator; the two password boxes come from the shared row builder in
 * AddUser. OK runs CheckNewPassword and, when it passes, hands the trimmed password to the user
 * store under the session's operator name, then closes with Accepted.
 */
#include "SetPass.h"
#include "ADOClass.h"
#include "AddUser.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "Session.h"
#include "UserStore.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmSetPass::TFrmSetPass(const Session &session, QWidget *parent)
    : QDialog(parent), ADOQuery(new TADOClass), m_session(session)
{
    setObjectName(QStringLiteral("FrmSetPass"));
    setWindowTitle(QStringLiteral("修改用户密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(401, 199);

    TxtUser = AddLabelledEdit(this, QStringLiteral("用 户 名："), QStringLiteral("TxtUser"), 40, 22, 72, 230);
    TxtUser->setEnabled(false);
    QPalette pal = TxtUser->palette();
    // The disabled name box takes the button colour instead of the input yellow, so it reads as
    // fixed.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    TxtUser->setPalette(pal);
    // Filled once at construction; the box does not follow later changes to the session.
    TxtUser->setText(m_session.operatorName);
    txtnewpass = AddLabelledEdit(this, QStringLiteral("新 密 码："), QStringLiteral("txtnewpass"), 40, 56, 72, 230);
    txtenterpass = AddLabelledEdit(this, QStringLiteral("确认密码："), QStringLiteral("txtenterpass"), 40, 90, 72, 230);
    for (QLineEdit *e : {txtnewpass, txtenterpass}) {
        SetInfoBackground(e);
        e->setEchoMode(QLineEdit::Password);
    }
    auto *note = new QLabel(QStringLiteral("请牢记你的权限密码，系统启动时需要用到。"), this);
    note->setObjectName(QStringLiteral("LblNote"));
    note->setGeometry(40, 122, 340, 22);

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setGeometry(212, 158, 80, 26);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(302, 158, 80, 26);
    onSignal(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmSetPass::~TFrmSetPass() { delete ADOQuery; }

void TFrmSetPass::BtnOkClick()
{
    QString password;
    if (!CheckNewPassword(txtnewpass->text(), txtenterpass->text(), &password))
        return;
    // The name comes from the session, not from the box.
    UserStore::setOwnPassword(*ADOQuery, m_session.operatorName, password);
    accept();
}
