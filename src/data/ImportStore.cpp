/*
 * Checks rows brought in from a spreadsheet against one set of the letter or bid register, then
 * writes them. factsOf reads the set's project names and, for letters, its whole-number letter
 * numbers and the highest of them. checkRows uses those facts to give numberless letters the next
 * number and to refuse duplicates, marking a refused row's problem. store then inserts plain
 * column and value lists inside one transaction guard, so a false progress answer or a throw
 * leaves nothing written.
 */
#include "ImportStore.h"
#include "ADOClass.h"
#include "LetterRules.h"
#include "TransactionGuard.h"
#include "UserError.h"

namespace ImportStore {
namespace {
QString tableOf(Register reg)
{
    return reg == Register::Letters ? QStringLiteral("R_RefList") : QStringLiteral("B_BidList");
}
} // namespace

const QList<ImportRules::Field> &fieldsOf(Register reg)
{
    return reg == Register::Letters ? ImportRules::letterFields() : ImportRules::bidFields();
}

SetFacts factsOf(Register reg, int setId)
{
    SetFacts facts;
    TADOClass q;
    // The table and its columns are fixed here, never taken from input.
    q.SetSQL(reg == Register::Letters ? QStringLiteral("Select RefNumber, ProjectName from R_RefList where ItemID=?")
                                      : QStringLiteral("Select ProjectName from B_BidList where ItemID=?"),
             {setId});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
    if (!q.Query->Active())
        throw CommandAborted(); // the wrapper said why
    Dataset &d = *q.Query;
    const int name = d.FieldIndex(QStringLiteral("ProjectName"));
    // For bids the query has no RefNumber column, so this index is negative and only names are
    // collected.
    const int number = d.FieldIndex(QStringLiteral("RefNumber"));
    for (int r = 0; r < d.RecordCount(); ++r) {
        facts.names << d.ValueAt(r, name).toString().trimmed();
        if (number < 0)
            continue;
        const QString n = Dataset::DisplayText(d.ValueAt(r, number));
        // Numbers that are not whole numbers, such as "12a", are skipped: they neither block a
        // number from the file nor raise highest, which stays -1 when no number qualifies.
        if (LetterRules::IsWholeNumber(n)) {
            facts.numbers << n.toLongLong();
            facts.highest = std::max(facts.highest, n.toLongLong());
        }
    }
    return facts;
}

QString sameNameText(const QString &name) { return QStringLiteral("工程名称已存在：%1").arg(name); }

void checkRows(Register reg, QList<ImportRules::RowValues> &rows, const SetFacts &facts, bool addSameNames)
{
    // These are copies, so each accepted row's number and name join the sets and later rows of the
    // file are checked against earlier ones as well.
    QSet<qint64> numbers = facts.numbers;
    QSet<QString> names = facts.names;
    qint64 highest = facts.highest;
    // Highest first takes the file's own largest number among rows without a problem. For example,
    // a set highest of 40 and file rows numbered 45 and blank give the blank row 46.
    for (const auto &r : rows)
        if (r.problem.isEmpty() && !r.number.isNull())
            highest = std::max(highest, r.number.toLongLong());
    for (auto &r : rows) {
        if (!r.problem.isEmpty())
            continue;
        if (reg == Register::Letters) {
            if (r.number.isNull()) {
                if (highest < 0) {
                    r.problem = QStringLiteral("没有介绍信号，本帐套也没有可以累加的编号");
                    continue;
                }
                r.number = ++highest;
                // Prepended so that RefNumber is the first column in the insert.
                r.values.prepend(qMakePair(QStringLiteral("RefNumber"), r.number));
            } else if (numbers.contains(r.number.toLongLong())) {
                r.problem = QStringLiteral("介绍信号已被使用：%1").arg(r.number.toLongLong());
                continue;
            }
        }
        if (!addSameNames && names.contains(r.name)) {
            r.problem = sameNameText(r.name);
            continue;
        }
        // Only rows that pass every check are added, so a refused row never causes a later row
        // with the same name or number to be refused.
        if (reg == Register::Letters)
            numbers << r.number.toLongLong();
        names << r.name;
    }
}

bool store(Register reg, int setId, const QList<QList<QPair<QString, QVariant>>> &rows,
           const std::function<bool(int)> &progress)
{
    const QString table = tableOf(reg);
    const auto &fields = fieldsOf(reg);
    TransactionGuard tx;
    TADOClass q;
    for (int i = 0; i < rows.size(); ++i) {
        // Progress is asked on rows 0, 250, 500 and so on, before that row is written, and once
        // more with the total after the last row.
        if (progress && i % 250 == 0 && !progress(i))
            return false; // the guard rolls back what was written
        QStringList columns{QStringLiteral("ItemID")};
        QVariantList params{setId};
        // Each column name is checked against the register's fields, plus RefNumber, before it is
        // spliced into the statement text; an unknown name throws and the guard rolls back.
        for (const auto &[column, value] : rows[i]) {
            // Only the register's own columns reach the statement's text.
            bool known = column == u"RefNumber";
            for (const auto &f : fields)
                known = known || f.column == column;
            if (!known)
                throw UserError(QStringLiteral("字段“%1”不存在").arg(column));
            columns << column;
            // Dates go as ISO text, the yyyy-MM-dd form the date functions read directly.
            params << (value.typeId() == QMetaType::QDate ? QVariant(value.toDate().toString(Qt::ISODate)) : value);
        }
        // For example, a letter row with RefNumber and ProjectName gives "Insert Into R_RefList
        // (ItemID, RefNumber, ProjectName) Values (?, ?, ?)".
        const QString sql = QStringLiteral("Insert Into %1 (%2) Values (%3)")
                                .arg(table, columns.join(QStringLiteral(", ")),
                                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        q.Execute(sql, QStringLiteral("Add"), params);
    }
    if (progress && !progress(int(rows.size())))
        return false;
    // Commit happens only after every row and the final progress answer.
    tx.commit();
    return true;
}
} // namespace ImportStore
