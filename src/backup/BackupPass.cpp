/*
 * Asks for the backup passphrase in a masked dialog. With twice set, it adds a second field and a
 * red warning, and OK accepts only when both fields match and hold at least kShortest characters.
 * Otherwise OK accepts any non-empty entry. BackupPass::ask runs the dialog modally and returns
 * the first field's text.
 */
#include "BackupPass.h"
#include "ErrorHandler.h"
#include "Messages.h"
#include "Modal.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kShortest = 8; // a passphrase is the only lock on a lost disk
}

TFrmBackupPass::TFrmBackupPass(bool twice, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmBackupPass"));
    setWindowTitle(twice ? QStringLiteral("设置备份口令") : QStringLiteral("输入备份口令"));
    auto *grid = new QGridLayout(this);
    // Puts a label and a masked edit on the given row of the grid and returns the edit, so each
    // field is built the same way.
    const auto field = [&](const QString &label, const QString &name, int row) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(220);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_first = field(QStringLiteral("备份口令："), QStringLiteral("EdtPass"), 0);
    // Counts rows below the first field, so the buttons land under the warning when twice is set,
    // or on row 1 otherwise.
    int row = 1;
    if (twice) {
        m_second = field(QStringLiteral("再输入一次："), QStringLiteral("EdtPass2"), row++);
        auto *warn = new QLabel(QStringLiteral("忘记备份口令将无法恢复加密的备份，请妥善保管。"), this);
        warn->setStyleSheet(QStringLiteral("color: red"));
        grid->addWidget(warn, row++, 0, 1, 2);
    }
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    onSignal(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    onSignal(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

QString TFrmBackupPass::passphrase() const { return m_first->text(); }

void TFrmBackupPass::BtnOkClick()
{
    // m_second exists only when twice is set, so it chooses the setting rules over the opening
    // rule.
    if (m_second) {
        if (m_first->text() != m_second->text()) {
            Messages::show(QStringLiteral("两次输入的备份口令不一致，请重新输入。"), QStringLiteral("提示"),
                           MsgIcon::Warning);
            return;
        }
        // QString::size counts UTF-16 units; a seven-character entry is refused with the message
        // and the dialog stays open.
        if (m_first->text().size() < kShortest) {
            Messages::show(QStringLiteral("备份口令至少要有 %1 个字符。").arg(kShortest), QStringLiteral("提示"),
                           MsgIcon::Warning);
            return;
        }
    } else if (m_first->text().isEmpty()) {
        // An empty entry keeps the dialog open without any message.
        return;
    }
    accept();
}

namespace BackupPass {
QString ask(bool twice)
{
    TFrmBackupPass w(twice);
    // An empty result can only mean the dialog was rejected, because BtnOkClick never accepts an
    // empty entry.
    return RunModal(&w) == QDialog::Accepted ? w.passphrase() : QString();
}
} // namespace BackupPass
