/*
 * Small rules about letters. They cover whether text is a whole number that fits in 64 bits, the
 * sum of two fee texts, which column a search choice searches, and the ordering clause for letter
 * lists.
 */
#include "LetterRules.h"
#include "Dialect.h"
#include <QRegularExpression>

namespace LetterRules {
bool IsWholeNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Digits only, so signs, blanks and "1.0" fail; toLongLong then refuses values past the 64-bit
    // maximum, such as twenty nines.
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

QString FeeTotal(const QString &signUp, const QString &other)
{
    auto read = [](const QString &t) {
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    };
    // Unreadable or empty text counts as 0, so "120" and "x" give "120.00".
    return QString::number(read(signUp) + read(other), 'f', 2);
}

QString SearchColumn(const QString &choice)
{
    static const QList<QPair<QString, QString>> columns = {
        {QStringLiteral("工程名称"), QStringLiteral("ProjectName")},
        {QStringLiteral("建设单位"), QStringLiteral("BuildUnits")},
        {QStringLiteral("介绍人"), QStringLiteral("Introducer")},
        {QStringLiteral("审批人"), QStringLiteral("Auditing")},
        {QStringLiteral("项目经理"), QStringLiteral("XMJL")},
        {QStringLiteral("工程类型"), QStringLiteral("BuildType")},
        {QStringLiteral("申请单位"), QStringLiteral("AppUnit")},
        {QStringLiteral("业务主办人"), QStringLiteral("Transactor")},
        {QStringLiteral("委托人"), QStringLiteral("ArtPerson")},
        {QStringLiteral("备注"), QStringLiteral("Memo")},
    };
    for (const auto &c : columns)
        if (c.first == choice)
            return c.second;
    // An unknown choice gives an empty string.
    return {};
}
} // namespace LetterRules

QString LetterRules::NumberOrder()
{
    // Orders by the dialect's form of RefNumber, with ID breaking ties.
    return QStringLiteral(" Order By ") + Dialect::orderValue(QStringLiteral("RefNumber")) + QStringLiteral(",ID");
}
