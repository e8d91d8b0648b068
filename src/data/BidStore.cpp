#include "BidStore.h"
#include "ADOClass.h"
#include "Dialect.h"

namespace {
const QString &confirmed()
{
    static const QString sql = QStringLiteral("Select * From B_BidList where ItemID=? and  BidAffirm=True");
    return sql;
}

void open(TADOClass &q, const QString &sql, const QVariantList &params = {})
{
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}
} // namespace

namespace BidStore {
void openRegister(TADOClass &q, int setId)
{
    open(q, QStringLiteral("Select * From B_BidList Where ItemID=?"), {setId});
}

void openConfirmed(TADOClass &q, int setId)
{
    open(q, QStringLiteral("Select * From B_BidList Where ItemID=? and  BidAffirm=True"), {setId});
}

void openUnconfirmed(TADOClass &q)
{
    open(q,
         QStringLiteral("Select * From B_BidList where BidAffirm=False Order By ")
             + Dialect::orderValue(QStringLiteral("BidDate")) + QStringLiteral(",ID"));
}

bool projectNameTaken(int setId, const QString &name)
{
    TADOClass q;
    open(q, QStringLiteral("Select * From B_BidList where ItemID=? and ProjectName=?"), {setId, name});
    return q.Query->Active() && !q.Query->IsEmpty();
}

void findConfirmedByDates(TADOClass &q, int setId, const QDate &start, const QDate &end)
{
    open(q, confirmed() + QStringLiteral(" and BidDate>=? and BidDate<=? Order By BidDate,ID"),
         {setId, start.toString(Qt::ISODate), end.toString(Qt::ISODate)});
}

void findConfirmedByKeyword(TADOClass &q, int setId, const QString &column, const QString &pattern)
{
    // The keyword travels as a value; the column is one of the fixed search columns.
    open(q, confirmed() + QStringLiteral(" and ") + Dialect::like(column), {setId, pattern});
}

void openPersonSummary(TADOClass &q, int setId, const QString &personColumn, const QString &name, const QDate &start,
                       const QDate &end)
{
    // The name is compared exactly, as a value.
    open(q,
         QStringLiteral("Select * From B_BidList where ItemID=? and ") + personColumn
             + QStringLiteral("=? and BidDate>=? and BidDate<=?"),
         {setId, name, start.toString(Qt::ISODate), end.toString(Qt::ISODate)});
}

void openTaskList(TADOClass &q, const QDate &today)
{
    // The countdown is computed as the list is read: viewing writes nothing, and the
    // stored CountDown column is left as older versions wrote it. Today is bound as a
    // date text, so the list agrees with the program's clock.
    const QString day = today.toString(Qt::ISODate);
    open(q,
         QStringLiteral("Select GcCode,ProjectName,BuildUnits,BidTime,BidDate,BidAddres,ArtPerson,"
                        "CautionMon,Drawing,Memo,Datediff('d',?,BidDate) As CountDown From B_BidList "
                        "Where BidDate>=? Order By BidDate,ID"),
         {day, day});
}

QString monthlyValueStatement()
{
    return QStringLiteral("Select DATEPART('m',BidDate) As Mon, Sum(GcCost) as Sum_Cost From B_BidList"
                          " Where ItemID=? and BidAffirm=True Group By DATEPART('m',BidDate)");
}

QString personTotalsStatement(const QString &personColumn, const QString &valueColumn)
{
    return QStringLiteral("Select %1 As Name, Sum(%2) As Total, Count(*) As Cnt From B_BidList"
                          " Where ItemID=? and BidAffirm=True Group By %1 Order By %3")
        .arg(personColumn, valueColumn, Dialect::orderText(personColumn));
}
} // namespace BidStore
