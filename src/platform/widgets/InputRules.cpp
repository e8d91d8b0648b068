/*
 * Shared checks for typed input: trimming, validating money text and reporting bad values through
 * Messages, a key filter that keeps money fields to digits and points, and the keyword checks run
 * before a search.
 */
#include "InputRules.h"
#include "Messages.h"
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace InputRules {
QString TrimBlank(const QString &text)
{
    qsizetype b = 0, e = text.size();
    // Every code unit up to 0x20 counts as blank, so a tab before 12.5 and a newline after it are
    // both trimmed away.
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

bool ParseMoney(const QString &text, QVariant *value)
{
    // Accepts 12, 12., 12.50 and .5; rejects a lone point, -3, 1e3 and 1,000.
    static const QRegularExpression money(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = TrimBlank(text);
    if (t.isEmpty()) {
        *value = QVariant();
        return true;
    }
    if (!money.match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return false;
    *value = d;
    return true;
}

bool CheckMoney(const QString &what, const QString &text)
{
    QVariant value;
    if (ParseMoney(text, &value))
        return true;
    Messages::info(QStringLiteral("错误：") + what + QStringLiteral("“") + text
                   + QStringLiteral("”不是有效的金额，请重新输入。"));
    return false;
}

namespace {
class MoneyKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true swallows the key, so Ctrl+V pastes nothing into the field.
        if (key->matches(QKeySequence::Paste))
            return true;
        const QString text = key->text();
        if (text.isEmpty())
            return false; // cursor keys and the like
        switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return false;
        default:
            break;
        }
        const QChar c = text.at(0);
        // Only a single digit or point passes, one key at a time; a second point still gets
        // through here, and ParseMoney is what rejects 1.2.3 later.
        const bool allowed = text.size() == 1
            && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'));
        return !allowed;
    }
};
} // namespace

void InstallMoneyKeyFilter(QLineEdit *field) { field->installEventFilter(new MoneyKeyFilter(field)); }

bool KeywordGiven(const QString &keyword)
{
    if (!TrimBlank(keyword).isEmpty())
        return true;
    Messages::info(QStringLiteral("\"关键字\"不能为空，请重新输入后再试？"));
    return false;
}

// The keyword is wrapped as typed, neither trimmed nor escaped: abc becomes %abc%.
QString ContainsPattern(const QString &keyword) { return QLatin1Char('%') + keyword + QLatin1Char('%'); }
} // namespace InputRules
