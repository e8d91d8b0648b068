/*
 * Builds the reminder list for a signed-in user from database reads, and keeps the per-user choice
 * of opening it at sign-in. build asks mayView about each family of groups, then runs one read per
 * family: projects twice through projects, and bonds and letters inline. Each read uses a date
 * window from Days, and build then orders the items by group while keeping each read's date order.
 * Reads go through read, which turns a SQL fault into a shown message and an empty result.
 * setShowAtSignIn writes through a server function, or on a data file through a delete and an
 * optional insert in one transaction.
 */
#include "ReminderStore.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "Database.h"
#include "Messages.h"
#include "Settings.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include "TransactionGuard.h"
#include <algorithm>

namespace {
using ReminderStore::Group;
using ReminderStore::Item;

// With no open data connection, the Database module decides whether a server is in use.
bool server() { return DataFrmCon ? DataFrmCon->IsServer() : Database::isServer(); }

QString day(const QDate &d) { return d.toString(Qt::ISODate); }

// One read; a failure is said (in its own words where it has them) and reads as no rows.
QList<QVariantList> read(const QString &sql, const QVariantList &params)
{
    // No data connection gives no rows and no message.
    if (!DataFrmCon)
        return {};
    try {
        return SqlRun::run(DataFrmCon->ADOConData(), sql, params).rows;
    } catch (const SqlFault::Error &e) {
        // When SayFault has nothing of its own to say for this kind, a general query failure is
        // shown instead.
        if (!TADOClass::SayFault(e.kind()))
            TADOClass::ShowFailure(TADOClass::Failure::Query);
        return {};
    }
}

// Only the first ten characters, the yyyy-MM-dd part, are parsed, so a value that also carries a
// time of day still reads; any other text gives an invalid date.
QDate dateOf(const QVariant &v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

// Projects (confirmed or not) opening from..to, by date and time. Uses B_BidList_Affirm.
void projects(QList<Item> &out, bool confirmed, const QDate &today, const QDate &from, const QDate &to, Group soon,
              Group onToday)
{
    // The confirmed flag goes into the SQL text as True or False, and the dates are bound as ISO
    // text; both ends of the window are inclusive.
    const auto rows = read(QStringLiteral("Select b.ID, b.ItemID, i.Year, i.ItemName, b.GcCode, b.ProjectName,"
                                          " b.BidDate, b.BidTime From B_BidList b"
                                          " Left Join B_Item i On i.ItemID=b.ItemID"
                                          " Where b.BidAffirm=%1 and b.BidDate>=? and b.BidDate<=?"
                                          " Order By b.BidDate, b.BidTime, b.ID")
                               .arg(confirmed ? QStringLiteral("True") : QStringLiteral("False")),
                           {day(from), day(to)});
    for (const QVariantList &r : rows) {
        Item it;
        it.group = onToday;
        it.id = r.value(0).toLongLong();
        it.setId = r.value(1).toInt();
        it.setYear = r.value(2).toInt();
        it.setName = r.value(3).toString();
        it.number = r.value(4).toString();
        it.title = r.value(5).toString();
        it.date = dateOf(r.value(6));
        it.time = r.value(7).toString();
        // A positive count means the date is ahead of today; an opening three days after today
        // gives 3.
        it.days = int(today.daysTo(it.date));
        // Only an opening exactly today goes to onToday. For the undecided read, both groups
        // passed in are the same.
        it.group = it.days == 0 ? onToday : soon;
        out << it;
    }
}
} // namespace

namespace ReminderStore {
Days Days::fromSettings()
{
    return {Settings::remindAheadDays(), Settings::remindUndecidedDays(), Settings::remindLapsingDays(),
            Settings::remindLapsedDays()};
}

int Reminders::count(Group g) const
{
    return int(std::count_if(items.cbegin(), items.cend(), [g](const Item &i) { return i.group == g; }));
}

// Each group needs the view right of its own family, and Undecided accepts either of two rights.
// The switch covers every Group value, so the final false only answers a value outside the enum.
bool mayView(const Permissions &rights, Group g)
{
    switch (g) {
    case Group::OpeningToday:
    case Group::OpeningSoon:
        return rights.has(Right::BidBuildView);
    case Group::Undecided:
        return rights.has(Right::BidRegView) || rights.has(Right::BidAffirm);
    case Group::BondOverdue:
    case Group::BondDue:
        return rights.has(Right::BidOutcomeView);
    case Group::LetterLapsing:
    case Group::LetterLapsed:
        return rights.has(Right::LetterView);
    }
    return false;
}

Reminders build(const Permissions &rights, const QDate &today, const Days &days)
{
    Reminders out;
    // Confirmed projects from today through today plus ahead; with ahead 7 that spans eight
    // calendar days.
    if (mayView(rights, Group::OpeningToday))
        projects(out.items, true, today, today, today.addDays(days.ahead), Group::OpeningSoon, Group::OpeningToday);
    if (mayView(rights, Group::Undecided))
        projects(out.items, false, today, today, today.addDays(days.undecided), Group::Undecided, Group::Undecided);
    if (mayView(rights, Group::BondOverdue)) {
        // Overdue and due soon in one read: unrefunded bonds due before the end of the window.
        const auto rows = read(QStringLiteral("Select d.ID, d.BidID, b.GcCode, b.ProjectName, d.DueDate, d.Amount"
                                              " From B_Bond d Inner Join B_BidList b On b.ID=d.BidID"
                                              " Where d.RefundDate Is Null and d.DueDate<=?"
                                              " Order By d.DueDate, d.ID"),
                               {day(today.addDays(days.ahead))});
        for (const QVariantList &r : rows) {
            Item it;
            it.group = Group::BondOverdue;
            it.id = r.value(0).toLongLong();
            it.bidId = r.value(1).toLongLong();
            it.number = r.value(2).toString();
            it.title = r.value(3).toString();
            it.date = dateOf(r.value(4));
            it.amount = r.value(5).toDouble();
            it.days = int(today.daysTo(it.date));
            // A negative count means the due date has passed, so the bond stays overdue; zero or
            // more means it is due within the window.
            if (it.days >= 0)
                it.group = Group::BondDue;
            out.items << it;
        }
    }
    // Letters ending from today minus lapsed through today plus lapsing, both inclusive; with 7
    // and 3 that is eleven days. Rows with a nonzero BlankOut are left out.
    if (mayView(rights, Group::LetterLapsing)) {
        // Only the recent past: letters that simply ran out long ago are no reminder.
        const auto rows = read(QStringLiteral("Select r.ID, r.ItemID, i.Year, i.CorpName, r.RefNumber,"
                                              " r.ProjectName, r.DateEnd From R_RefList r"
                                              " Left Join R_Item i On i.ItemID=r.ItemID"
                                              " Where r.DateEnd>=? and r.DateEnd<=? and Coalesce(r.BlankOut,0)=0"
                                              " Order By r.DateEnd, r.ID"),
                               {day(today.addDays(-days.lapsed)), day(today.addDays(days.lapsing))});
        for (const QVariantList &r : rows) {
            Item it;
            it.group = Group::LetterLapsed;
            it.id = r.value(0).toLongLong();
            it.setId = r.value(1).toInt();
            it.setYear = r.value(2).toInt();
            it.setName = r.value(3).toString();
            it.number = r.value(4).toString();
            it.title = r.value(5).toString();
            it.date = dateOf(r.value(6));
            it.days = int(today.daysTo(it.date));
            // A letter ending today still counts as lapsing; from yesterday back it is lapsed.
            if (it.days >= 0)
                it.group = Group::LetterLapsing;
            out.items << it;
        }
    }
    // In the order the groups are listed, each by date as read.
    std::stable_sort(out.items.begin(), out.items.end(),
                     [](const Item &a, const Item &b) { return int(a.group) < int(b.group); });
    return out;
}

bool showAtSignIn(const QString &name)
{
    const auto rows = read(QStringLiteral("Select d.Value From I_DbInfo d, I_SysUser u"
                                          " Where u.Name=? and d.Name='Remind:' || u.ID"),
                           {name});
    // No stored row means the list is shown, so a failed read, which gives no rows, also shows it;
    // only a stored 0 turns it off.
    return rows.isEmpty() || rows.first().value(0).toString() != QLatin1String("0");
}

bool setShowAtSignIn(const QString &name, bool show)
{
    if (!DataFrmCon)
        return false;
    try {
        // On a server the given name is not sent; the function works out whose row it is.
        if (server()) {
            // Clerks may not write I_DbInfo: the server's function touches the caller's own row only.
            SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("SELECT korvel_remind_set(?)"), {show});
            return true;
        }
        const auto id = read(QStringLiteral("Select ID From I_SysUser Where Name=?"), {name});
        // An unknown user name stores nothing and returns false without a message.
        if (id.isEmpty())
            return false;
        const QString row = QStringLiteral("Remind:") + id.first().value(0).toString();
        // commit is reached only after both statements ran without throwing.
        TransactionGuard tx;
        SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("Delete From I_DbInfo Where Name=?"), {row});
        // Showing is the default, so turning it on only removes the row, and turning it off stores
        // 0.
        if (!show)
            SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("Insert Into I_DbInfo (Name, Value) Values (?, '0')"),
                        {row});
        tx.commit();
        return true;
    } catch (const SqlFault::Error &e) {
        // The message is shown at most once per run; every later failure only returns false.
        static bool said = false;
        if (!said) {
            said = true;
            // A server set up by an older version lacks the function: its owner upgrades it.
            const QString refused = SqlFault::refusal(e.kind());
            Messages::info(refused.isEmpty() ? QStringLiteral("无法保存“登录时显示”的选择，下次登录仍按原设置显示。")
                                             : refused);
        }
        return false;
    }
}
} // namespace ReminderStore
