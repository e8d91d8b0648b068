/*
 * Reads R_RefList rows for one set, always filtering by ItemID with bound parameters and opening
 * them into the caller's TADOClass as a Search. findProject and sealedFacts instead use a wrapper
 * of their own and return values from the first row, or nothing when the query is inactive or
 * empty. Most orderings come from LetterRules::NumberOrder or the Dialect helpers.
 */
#include "LetterStore.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "Dialect.h"
#include "LetterRules.h"
#include <QDate>

namespace LetterStore {
namespace {
// Every reader goes through here, so each one runs as a Search on the wrapper it is given.
void search(TADOClass &q, const QString &sql, const QVariantList &params)
{
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}
} // namespace

void openSet(TADOClass &q, int setId)
{
    search(q, QStringLiteral("Select * From R_RefList Where ItemID=?") + LetterRules::NumberOrder(), {setId});
}

void openIssuedBetween(TADOClass &q, int setId, const QDate &start, const QDate &end)
{
    // Both bounds are passed as ISO text (yyyy-MM-dd) and compared with DateStart inclusively.
    search(q,
           QStringLiteral("Select * From R_RefList where ItemID=? and DateStart>=? and DateStart<=?")
               + LetterRules::NumberOrder(),
           {setId, start.toString(Qt::ISODate), end.toString(Qt::ISODate)});
}

void openMatching(TADOClass &q, int setId, const QString &column, const QString &pattern)
{
    // Only the column name is put into the SQL, through Dialect::like; the pattern itself is bound
    // as a parameter.
    search(q,
           QStringLiteral("Select * From R_RefList where ItemID=? and ") + Dialect::like(column)
               + LetterRules::NumberOrder(),
           {setId, pattern});
}

void openByHandler(TADOClass &q, int setId)
{
    // Within one handler, ties are broken by issue date, then number, then ID, which keeps the
    // order of the printed groups stable.
    search(q,
           QStringLiteral("Select * From R_RefList Where ItemID=? Order BY ")
               + Dialect::orderText(QStringLiteral("Transactor")) + QLatin1Char(',')
               + Dialect::orderValue(QStringLiteral("DateStart")) + QLatin1Char(',')
               + Dialect::orderValue(QStringLiteral("RefNumber")) + QStringLiteral(",ID"),
           {setId});
}

void openIssuedInMonth(TADOClass &q, int setId, int month)
{
    // DATEPART('m') takes the month alone, so month 3 matches every March in the set; no order is
    // given.
    search(q, QStringLiteral("Select * From R_RefList Where ItemID=? and DATEPART('m',DateStart)=?"), {setId, month});
}

void openFeesOfMonth(TADOClass &q, int setId, int month)
{
    // Returns one row even when nothing matches; in that case Sum_Cost is SQL NULL.
    search(q,
           QStringLiteral("Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=? and "
                          "DATEPART('m',DateStart)=?"),
           {setId, month});
}

void openByHandlerName(TADOClass &q, int setId)
{
    search(q,
           QStringLiteral("Select * From R_RefList Where ItemID=? Order BY ")
               + Dialect::orderText(QStringLiteral("Transactor")),
           {setId});
}

std::optional<Issued> findProject(int setId, const QString &project)
{
    TADOClass q;
    // When several letters share the project name, only the first row returned is used.
    search(q, QStringLiteral("Select * From R_RefList where ItemID=? and ProjectName=?"), {setId, project});
    if (!q.Query->Active() || q.Query->IsEmpty())
        return std::nullopt;
    q.Query->First();
    return Issued{q.Query->AsString(QStringLiteral("DateStart")), q.Query->AsString(QStringLiteral("Introducer"))};
}

std::optional<LetterSeal::StoredLetter> sealedFacts(qint64 setId, qint64 number)
{
    TADOClass q;
    // The company comes from the set's R_Corp row with the lowest ID, through a subquery, so a set
    // with several company rows still yields one name.
    search(q,
           QStringLiteral("Select l.ProjectName, l.Introducer, l.DateStart, l.DateEnd, l.BlankOut,"
                          " (Select c.CorpName From R_Corp c Where c.ItemID=l.ItemID Order By c.ID Limit 1) As CorpName"
                          " From R_RefList l Where l.ItemID=? And l.RefNumber=?"),
           {setId, number});
    Dataset *d = q.Query;
    if (!d->Active() || d->IsEmpty())
        return std::nullopt;
    d->First();
    LetterSeal::StoredLetter s;
    s.fields.company = d->AsString(QStringLiteral("CorpName"));
    // setId and number are taken from the arguments, since they were the lookup key.
    s.fields.setId = setId;
    s.fields.number = number;
    s.fields.project = d->AsString(QStringLiteral("ProjectName"));
    s.fields.person = d->AsString(QStringLiteral("Introducer"));
    s.fields.issued = d->AsDate(QStringLiteral("DateStart"));
    s.fields.lapses = d->AsDate(QStringLiteral("DateEnd"));
    // Only a BlankOut of exactly 1 counts as voided.
    s.voided = d->AsInteger(QStringLiteral("BlankOut")) == 1;
    return s;
}
} // namespace LetterStore
