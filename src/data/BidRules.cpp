/*
 * Holds the fixed lists the bid windows read: the search entries paired with the column each
 * searches, and the kinds of person with their column and template. The look-up functions index
 * these lists by a choice's position and answer empty outside them, so a window's combo index can
 * be passed straight in.
 */
#include "BidRules.h"
#include "Dataset.h"
#include <utility>

namespace {
// Entry text first, column second; the order is the order of the search window's list and so of
// SearchColumn's index.
const QList<std::pair<QString, QString>> &searchFields()
{
    static const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("工程名称"), QStringLiteral("ProjectName")},
        {QStringLiteral("建设单位"), QStringLiteral("BuildUnits")},
        {QStringLiteral("业务主办人"), QStringLiteral("Transactor")},
        {QStringLiteral("工程类型"), QStringLiteral("BuildType")},
        {QStringLiteral("资格后审编制人"), QStringLiteral("ZGHSR")},
        {QStringLiteral("商务标编制人"), QStringLiteral("SWBR")},
        {QStringLiteral("技术标编制人"), QStringLiteral("JSBR")},
        {QStringLiteral("备注"), QStringLiteral("Memo")},
    };
    return fields;
}
} // namespace

namespace BidRules {
int CountDownDays(const QVariant &value)
{
    // ok stays false for a null value, so a null never counts as day 0.
    bool ok = false;
    const qint64 n = value.isNull() ? -1 : value.toLongLong(&ok);
    // Examples: 3 gives 3, 8 gives -1, a negative or non-numeric value gives -1.
    return ok && n >= 0 && n <= 7 ? int(n) : -1;
}

QString CountDownText(const QVariant &value)
{
    const int days = CountDownDays(value);
    if (days == 0)
        return QStringLiteral("标");
    if (days > 0)
        return QStringLiteral("天");
    return Dataset::DisplayText(value);
}

QStringList SearchChoices()
{
    QStringList out;
    for (const auto &f : searchFields())
        out << f.first;
    return out;
}

QString SearchColumn(int choice)
{
    return choice >= 0 && choice < searchFields().size() ? searchFields().at(choice).second : QString();
}

const QList<PersonKind> &PersonKinds()
{
    static const QList<PersonKind> kinds = {
        {QStringLiteral("业务主办人"), QStringLiteral("Transactor"),
         QStringLiteral("Report\\业务主办人投标项目汇总表.fr3")},
        {QStringLiteral("资格后审编制人"), QStringLiteral("ZGHSR"),
         QStringLiteral("Report\\资格后审编制人工程汇总表.fr3")},
        {QStringLiteral("商务标编制人"), QStringLiteral("SWBR"), QStringLiteral("Report\\商务标编制人工程汇总表.fr3")},
        {QStringLiteral("技术标编制人"), QStringLiteral("JSBR"), QStringLiteral("Report\\技术标编制人工程汇总表.fr3")},
    };
    return kinds;
}

// Index 1, for example, gives the compiler's template; -1 or 4 gives an empty string.
QString SummaryTemplate(int kind)
{
    return kind >= 0 && kind < PersonKinds().size() ? PersonKinds().at(kind).templ : QString();
}
} // namespace BidRules
