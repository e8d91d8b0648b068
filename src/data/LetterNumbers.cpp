#include "LetterNumbers.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "UserError.h"
#include "LetterRules.h"
#include "TransactionGuard.h"
#include <limits>

namespace LetterNumbers {
namespace {
// Tries before giving up when other users keep taking the next number: each try loses
// only to a letter that was stored, so this bound is never reached in an office.
constexpr int kTries = 100;

bool isTaken(qint64 itemId, qint64 number)
{
    TADOClass qry;
    qry.SetSQL(QStringLiteral("Select Count(*) as Used from R_RefList where ItemID=? and RefNumber=?"),
               {itemId, number});
    qry.Execute(qry.GetSQL(), QStringLiteral("Search"));
    if (!qry.Query->Active())
        throw CommandAborted(); // the wrapper said why
    return qry.Query->AsInteger(QStringLiteral("Used")) > 0;
}

qint64 nextFree(qint64 itemId)
{
    QString unreadable;
    const QString next = NextOfSet(itemId, &unreadable);
    if (next.isEmpty())
        throw UserError(QStringLiteral("本帐套最大的介绍信编号“") + unreadable
                        + QStringLiteral("”不是整数，软件不能自动累加编号，请手工输入本张介绍信的编号。"));
    return next.toLongLong();
}
} // namespace

QString Next(const QString &table, const QString &keyColumn, const QString &numberColumn, const QString &keyValue,
             QString *unreadable)
{
    // Table and column names come from the caller's code, never from input. Max() orders
    // as "Order by" does (numbers below texts), so a stored text is the highest and is
    // reported; with the (key, number) index it reads one index entry, not the set.
    TADOClass qry;
    qry.SetSQL(QStringLiteral("Select Max(") + numberColumn + QStringLiteral(") as Highest from ") + table
                   + QStringLiteral(" where ") + keyColumn + QStringLiteral("=?"),
               {keyValue});
    qry.Execute(qry.GetSQL(), QStringLiteral("Search"));
    // No row, or none with a number: nothing to count on from.
    if (!qry.Query->Active() || qry.Query->IsEmpty() || qry.Query->Value(QStringLiteral("Highest")).isNull())
        return {};
    const QString last = qry.Query->AsString(QStringLiteral("Highest"));
    if (!LetterRules::IsWholeNumber(last) || last.toLongLong() == std::numeric_limits<qint64>::max()) {
        if (unreadable)
            *unreadable = last;
        return {};
    }
    return QString::number(last.toLongLong() + 1);
}

QString NextOfSet(qint64 itemId, QString *unreadable)
{
    return Next(QStringLiteral("R_RefList"), QStringLiteral("ItemID"), QStringLiteral("RefNumber"),
                QString::number(itemId), unreadable);
}

Result Store(Dataset *list, qint64 itemId, qint64 number, bool proposed, const QList<QPair<QString, QVariant>> &columns)
{
    for (int attempt = 1;; ++attempt) {
        // The write transaction holds the file from the check to the insert (SQLite
        // takes its write lock at BEGIN); on a server the unique index stops the loser.
        TransactionGuard tx;
        qint64 n = number;
        if (isTaken(itemId, n)) {
            if (!proposed)
                return {Result::Taken, n};
            n = nextFree(itemId);
        }
        try {
            list->Append();
            list->SetField(QStringLiteral("ItemID"), itemId);
            list->SetField(QStringLiteral("RefNumber"), n);
            for (const auto &c : columns)
                list->SetField(c.first, c.second);
            list->Post();
        } catch (const UserError &) {
            list->Cancel(); // the row leaves the list (a refused post has done so already)
            // Refused because another user stored the number in between: take the next
            // one (or refuse a typed one). Any other refusal stands as it was said.
            if (attempt >= kTries || !isTaken(itemId, n))
                throw;
            if (!proposed)
                return {Result::Taken, n};
            continue;
        }
        tx.commit();
        return {n == number ? Result::Stored : Result::Renumbered, n};
    }
}

QString RenumberedText(qint64 proposed, qint64 stored)
{
    return QStringLiteral("介绍信编号 %1 已被其他用户使用，本张介绍信已改用编号 %2 保存。").arg(proposed).arg(stored);
}

QString TakenText(qint64 number) { return QStringLiteral("错误：介绍信编号 %1 已经被使用，请重新输入。").arg(number); }
} // namespace LetterNumbers
