#pragma once
#include <QString>
#include <QVariant>

class QLineEdit;

// Rules for typed input that the letter and bid windows share: money texts, the number
// key filter, search keywords.
namespace InputRules {
// The text with leading and trailing blanks and control characters removed.
QString TrimBlank(const QString &text);

// A money text as typed: empty (stored as nothing) or digits with at most one point, not
// a lone point. Returns false for anything else; *value is null for an empty text.
bool ParseMoney(const QString &text, QVariant *value);
// ParseMoney, and when the text is not a number the message naming the field
// ("错误：<what>“<text>”不是有效的金额，请重新输入。"); true when the text can be stored.
bool CheckMoney(const QString &what, const QString &text);

// Lets only digits, "." and editing keys through to a money field; Ctrl+V and every other
// character key are discarded (text put in through the context menu is not filtered).
void InstallMoneyKeyFilter(QLineEdit *field);

// The search keyword check: an empty keyword (after TrimBlank) shows the message
// "\"关键字\"不能为空，请重新输入后再试？" and gives false.
bool KeywordGiven(const QString &keyword);
// The LIKE pattern for a keyword: a contains match in which typed % and _ stay wildcards.
QString ContainsPattern(const QString &keyword);
} // namespace InputRules
