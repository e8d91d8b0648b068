/*
 * Builds the SQL for bid outcomes and bonds. Readers open into the caller's TADOClass through
 * open(); writes go through run(), which uses a wrapper of its own with ExecSQL, and the lookups
 * that return values also use their own wrapper. Dates reach the SQL as ISO text through day(),
 * and params are listed in the order their ? placeholders appear. The fixed label lists are also
 * SQL values: won() and bidBond() are their first entries, so the order of those lists matters.
 */
#include "OutcomeStore.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "Dialect.h"
#include "Settings.h"

namespace {
void open(TADOClass &q, const QString &sql, const QVariantList &params = {})
{
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void run(const QString &sql, const QVariantList &params)
{
    // A wrapper of its own, so that the caller's open list stays as it is.
    TADOClass q;
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("ExecSQL"));
}

// An invalid date becomes a null QString; any other date becomes yyyy-MM-dd text.
QString day(const QDate &d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); }
} // namespace

namespace OutcomeStore {
const QStringList &outcomeKinds()
{
    static const QStringList kinds = {QStringLiteral("中标"), QStringLiteral("未中标"), QStringLiteral("流标"),
                                      QStringLiteral("废标"), QStringLiteral("放弃")};
    return kinds;
}

// The first kind is the winning one; reordering outcomeKinds changes what openHitRate counts as
// won.
QString won() { return outcomeKinds().first(); }

const QStringList &bondKinds()
{
    static const QStringList kinds = {QStringLiteral("投标保证金"), QStringLiteral("履约保证金")};
    return kinds;
}

const QStringList &bondForms()
{
    static const QStringList forms = {QStringLiteral("现金"), QStringLiteral("转账"), QStringLiteral("银行保函"),
                                      QStringLiteral("保险保函")};
    return forms;
}

// Likewise, the first bond kind is the one setDueDates updates.
QString bidBond() { return bondKinds().first(); }

void openOutcome(TADOClass &q, qint64 bidId)
{
    open(q, QStringLiteral("Select * From B_Outcome Where BidID=?"), {bidId});
}

QHash<qint64, OutcomeFacts> outcomesOfSet(qint64 setId)
{
    TADOClass q;
    // The inner join keeps only outcomes of the set's projects; a project without an outcome row
    // is simply absent from the hash.
    open(q,
         QStringLiteral("Select o.BidID, o.Outcome, o.OutcomeDate, o.WinUnit, o.WinPrice From B_Outcome o"
                        " Inner Join B_BidList b On b.ID=o.BidID Where b.ItemID=?"),
         {setId});
    QHash<qint64, OutcomeFacts> out;
    Dataset *d = q.Query;
    // An empty hash is returned when the query did not open. If two outcome rows share a BidID,
    // insert keeps the later one.
    if (d->Active())
        for (d->First(); !d->Eof(); d->Next())
            out.insert(d->AsInteger(QStringLiteral("BidID")),
                       {d->AsString(QStringLiteral("Outcome")), d->AsDate(QStringLiteral("OutcomeDate")),
                        d->AsString(QStringLiteral("WinUnit")), d->Value(QStringLiteral("WinPrice"))});
    return out;
}

void openBonds(TADOClass &q, qint64 bidId)
{
    // The project's bonds by paid date as Dialect orders it, with ID breaking ties.
    open(q,
         QStringLiteral("Select * From B_Bond Where BidID=? Order By ")
             + Dialect::orderValue(QStringLiteral("PaidDate")) + QStringLiteral(",ID"),
         {bidId});
}

void openBond(TADOClass &q, qint64 bondId) { open(q, QStringLiteral("Select * From B_Bond Where ID=?"), {bondId}); }

QDate defaultDueDate(qint64 bidId)
{
    TADOClass q;
    open(q, QStringLiteral("Select OutcomeDate From B_Outcome Where BidID=?"), {bidId});
    // No outcome row, or a null OutcomeDate, gives a null QDate; otherwise, with 30 refund days
    // for example, the due date falls 30 days after the outcome date.
    if (!q.Query->Active() || q.Query->IsEmpty() || q.Query->IsNull(QStringLiteral("OutcomeDate")))
        return {};
    return q.Query->AsDate(QStringLiteral("OutcomeDate")).addDays(Settings::bondRefundDays());
}

void setDueDates(qint64 bidId, const QDate &outcomeDate)
{
    // An invalid outcome date changes nothing.
    if (!outcomeDate.isValid())
        return;
    // Touches only unrefunded bid bonds with no due date, so due dates already set and performance
    // bonds are left as they are.
    run(QStringLiteral("Update B_Bond Set DueDate=? Where BidID=? and BondKind=? and DueDate Is Null and "
                       "RefundDate Is Null"),
        {day(outcomeDate.addDays(Settings::bondRefundDays())), bidId, bidBond()});
}

void deleteOfProject(qint64 bidId)
{
    // Bonds are deleted first, then the outcome row.
    run(QStringLiteral("Delete From B_Bond Where BidID=?"), {bidId});
    run(QStringLiteral("Delete From B_Outcome Where BidID=?"), {bidId});
}

void deleteOfSet(qint64 setId)
{
    // Both deletes find the projects through B_BidList, so they must run while the set's project
    // rows still exist.
    run(QStringLiteral("Delete From B_Bond Where BidID In (Select ID From B_BidList Where ItemID=?)"), {setId});
    run(QStringLiteral("Delete From B_Outcome Where BidID In (Select ID From B_BidList Where ItemID=?)"), {setId});
}

int bondCount(qint64 bidId)
{
    TADOClass q;
    open(q, QStringLiteral("Select Count(*) As N From B_Bond Where BidID=?"), {bidId});
    // Returns 0 when the count query did not open or returned no row.
    return q.Query->Active() && !q.Query->IsEmpty() ? int(q.Query->AsInteger(QStringLiteral("N"))) : 0;
}

void openLedger(TADOClass &q, const LedgerFilter &f, const QDate &today)
{
    const QString t = day(today);
    QString sql = QStringLiteral(
        "Select d.ID, d.BidID, b.GcCode, b.ProjectName, b.Transactor, d.BondKind, d.BondForm, d.Amount, d.PaidTo,"
        " d.PaidDate, d.DueDate, d.RefundDate, d.RefundAmount,"
        " Case When d.RefundDate Is Not Null Then ? When d.DueDate < ? Then ? Else ? End As Status,"
        " Case When d.RefundDate Is Null Then d.Amount Else 0 End As Outstanding, d.Memo"
        " From B_Bond d Inner Join B_BidList b On b.ID=d.BidID Where 1=1");
    // These four fill the Status Case's placeholders in order: the refunded text, today, the
    // overdue text and the outstanding text. A bond with a null DueDate is never overdue, because
    // its comparison is not true.
    QVariantList params = {QStringLiteral("已退还"), t, QStringLiteral("逾期"), QStringLiteral("未退还")};
    // Each filter appends its condition and its value together, which keeps params in step with
    // the order of the ? placeholders.
    if (f.setId != 0) {
        sql += QStringLiteral(" and b.ItemID=?");
        params << f.setId;
    }
    switch (f.show) {
    case LedgerFilter::All:
        break;
    case LedgerFilter::Outstanding:
        sql += QStringLiteral(" and d.RefundDate Is Null");
        break;
    case LedgerFilter::Overdue:
        // Overdue repeats the Status rule, so today is bound a second time.
        sql += QStringLiteral(" and d.RefundDate Is Null and d.DueDate < ?");
        params << t;
        break;
    case LedgerFilter::Refunded:
        sql += QStringLiteral(" and d.RefundDate Is Not Null");
        break;
    }
    if (!f.person.isEmpty()) {
        sql += QStringLiteral(" and b.Transactor=?");
        params << f.person;
    }
    if (f.from.isValid()) {
        sql += QStringLiteral(" and d.PaidDate>=?");
        params << day(f.from);
    }
    // Either bound may be left null to leave that side open; both are inclusive comparisons of ISO
    // date text.
    if (f.to.isValid()) {
        sql += QStringLiteral(" and d.PaidDate<=?");
        params << day(f.to);
    }
    sql += QStringLiteral(" Order By ") + Dialect::orderValue(QStringLiteral("d.PaidDate")) + QStringLiteral(",d.ID");
    open(q, sql, params);
}

const QStringList &hitRateGroups()
{
    static const QStringList groups = {QStringLiteral("Transactor"), QStringLiteral("SWBR"), QStringLiteral("JSBR"),
                                       QStringLiteral("BuildType"), QStringLiteral("BuildUnits")};
    return groups;
}

void openHitRate(TADOClass &q, const QString &group, qint64 setId, const QDate &from, const QDate &to)
{
    // The group is one of the fixed columns; anything else is refused, never spliced in.
    if (!hitRateGroups().contains(group))
        return;
    const QString g = QStringLiteral("b.") + group;
    // arg fills %1 with the qualified column, %2 with the decided test and %3 with the won test in
    // a single pass. Because %2 and %3 recur, the won placeholder appears in Won, HitRate,
    // WonOurPrice and WonWinPrice. For example, 10 bids with 4 decided and 1 won give a HitRate of
    // 25.0. The left join keeps projects without an outcome, and they count as undecided.
    QString sql =
        QStringLiteral(
            "Select %1 As GroupName, Count(*) As Bid,"
            " Sum(%2) As Decided, Sum(%3) As Won,"
            " Cast(Case When Sum(%2)>0 Then 100.0*Sum(%3)/Sum(%2) Else 0 End As Double Precision) As HitRate,"
            " Sum(b.GcCost) As ValueBid,"
            " Sum(Case When o.Outcome=? Then b.GcCost Else 0 End) As WonOurPrice,"
            " Sum(Case When o.Outcome=? Then o.WinPrice Else 0 End) As WonWinPrice,"
            " Sum(Coalesce((Select Sum(d.Amount) From B_Bond d Where d.BidID=b.ID And d.RefundDate Is Null), 0))"
            " As BondsOut"
            " From B_BidList b Left Join B_Outcome o On o.BidID=b.ID"
            " Where b.BidAffirm=True and b.BidDate>=? and b.BidDate<=?")
            .arg(g, QStringLiteral("Case When o.Outcome Is Not Null And o.Outcome<>'' Then 1 Else 0 End"),
                 QStringLiteral("Case When o.Outcome=? Then 1 Else 0 End"));
    // Won is asked for by the count, the rate and both won values.
    QVariantList params = {won(), won(), won(), won(), day(from), day(to)};
    // A setId of 0 adds no set condition, so every set is counted.
    if (setId != 0) {
        sql += QStringLiteral(" and b.ItemID=?");
        params << setId;
    }
    // Groups by the same qualified column that is selected as GroupName, ordered by Dialect's text
    // order.
    sql += QStringLiteral(" Group By %1 Order By %2").arg(g, Dialect::orderText(g));
    open(q, sql, params);
}
} // namespace OutcomeStore
