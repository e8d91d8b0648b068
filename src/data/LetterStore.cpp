#include "LetterStore.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "Dialect.h"
#include "LetterRules.h"
#include <QDate>

namespace LetterStore {
namespace {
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
    search(q,
           QStringLiteral("Select * From R_RefList where ItemID=? and DateStart>=? and DateStart<=?")
               + LetterRules::NumberOrder(),
           {setId, start.toString(Qt::ISODate), end.toString(Qt::ISODate)});
}

void openMatching(TADOClass &q, int setId, const QString &column, const QString &pattern)
{
    search(q,
           QStringLiteral("Select * From R_RefList where ItemID=? and ") + Dialect::like(column)
               + LetterRules::NumberOrder(),
           {setId, pattern});
}

void openByHandler(TADOClass &q, int setId)
{
    search(q,
           QStringLiteral("Select * From R_RefList Where ItemID=? Order BY ")
               + Dialect::orderText(QStringLiteral("Transactor")) + QLatin1Char(',')
               + Dialect::orderValue(QStringLiteral("DateStart")) + QLatin1Char(',')
               + Dialect::orderValue(QStringLiteral("RefNumber")) + QStringLiteral(",ID"),
           {setId});
}

void openIssuedInMonth(TADOClass &q, int setId, int month)
{
    search(q, QStringLiteral("Select * From R_RefList Where ItemID=? and DATEPART('m',DateStart)=?"), {setId, month});
}

void openFeesOfMonth(TADOClass &q, int setId, int month)
{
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
    search(q, QStringLiteral("Select * From R_RefList where ItemID=? and ProjectName=?"), {setId, project});
    if (!q.Query->Active() || q.Query->IsEmpty())
        return std::nullopt;
    q.Query->First();
    return Issued{q.Query->AsString(QStringLiteral("DateStart")), q.Query->AsString(QStringLiteral("Introducer"))};
}
} // namespace LetterStore
