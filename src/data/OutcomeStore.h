#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class TADOClass;

// Every statement on bid outcomes (B_Outcome) and bonds (B_Bond): the outcome dialog, the
// bond editor, the bond ledger and the hit rate. Read functions open into the caller's
// query wrapper, so grids and reports stay bound to it.
namespace OutcomeStore {
// The outcomes an office records, in the order the dialog offers them; no row or an
// empty Outcome means "not yet known".
const QStringList &outcomeKinds(); // 中标, 未中标, 流标, 废标, 放弃
QString won();                     // 中标
// The bond kinds and forms offered (any other typed text is kept as typed).
const QStringList &bondKinds(); // 投标保证金, 履约保证金
const QStringList &bondForms(); // 现金, 转账, 银行保函, 保险保函
QString bidBond();              // 投标保证金

// The outcome row of project bidId (none yet: an empty result the dialog appends to).
void openOutcome(TADOClass &q, qint64 bidId);
// What is recorded of a project's outcome.
struct OutcomeFacts {
    QString outcome; // empty: not yet known
    QDate date;
    QString winner;
    QVariant price; // 万元; null when not given
};
// The recorded outcome of each project of a set that has one, by project key (the
// management grid's 投标结果 column and the management print's variables).
QHash<qint64, OutcomeFacts> outcomesOfSet(qint64 setId);
// The bonds of project bidId, by paid date.
void openBonds(TADOClass &q, qint64 bidId);
// One bond by its key (the ledger opens the editor on it).
void openBond(TADOClass &q, qint64 bondId);
// The due date a new bid bond of project bidId gets: the outcome date plus the office's
// refund days, or a null date while the outcome date is not known.
QDate defaultDueDate(qint64 bidId);
// Gives the project's unrefunded bid bonds without a due date the one that follows from
// outcomeDate; run when an outcome is saved.
void setDueDates(qint64 bidId, const QDate &outcomeDate);

// Deleting a project or a set takes its outcome and bonds along (inside the caller's
// transaction, before the project or set rows go).
void deleteOfProject(qint64 bidId);
void deleteOfSet(qint64 setId);
// The number of bonds of the project (for the confirmation before deleting it).
int bondCount(qint64 bidId);

// The bond ledger: every bond with its project, by paid date. Each row has a
// Status text: 已退还 (refunded), 逾期 (due before today and not refunded) or 未退还, and
// Outstanding, the amount still out (0 once refunded).
struct LedgerFilter {
    qint64 setId = 0; // 0: every set
    enum Show { All, Outstanding, Overdue, Refunded } show = All;
    QString person; // 业务主办人, exactly; empty: anyone
    QDate from, to; // paid date range; a null end is open
};
void openLedger(TADOClass &q, const LedgerFilter &filter, const QDate &today);

// The hit rate grouped by one of hitRateGroups() (the column names of B_BidList), over
// the confirmed projects of a set (0: every set) opening in [from, to]. Each row has
// GroupName, Bid, Decided, Won, HitRate (Won / Decided in percent, 0 while nothing is
// decided), ValueBid (our prices), WonOurPrice, WonWinPrice and BondsOut (the amount of
// unrefunded bonds). Projects without a known outcome are undecided, never lost.
const QStringList &hitRateGroups(); // Transactor, SWBR, JSBR, BuildType, BuildUnits
void openHitRate(TADOClass &q, const QString &group, qint64 setId, const QDate &from, const QDate &to);
} // namespace OutcomeStore
