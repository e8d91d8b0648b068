#pragma once
#include <QDate>
#include <QString>

class TADOClass;

// Every statement of the bid windows on the projects (B_BidList). Read functions open into
// the window's own query wrapper, so its grid and reports stay bound to it; the others run
// their own statement. Person and search columns come from BidRules' fixed lists.
namespace BidStore {
// The register: every project of the set.
void openRegister(TADOClass &q, int setId);
// Management: the confirmed projects of the set.
void openConfirmed(TADOClass &q, int setId);
// Confirmation: the unconfirmed projects of every set, by opening date.
void openUnconfirmed(TADOClass &q);
// True when the set already holds a project of that name (a failed look-up says no).
bool projectNameTaken(int setId, const QString &name);

// The management search: confirmed projects opening in [start, end], by date; or those
// whose column matches a LIKE pattern.
void findConfirmedByDates(TADOClass &q, int setId, const QDate &start, const QDate &end);
void findConfirmedByKeyword(TADOClass &q, int setId, const QString &column, const QString &pattern);
// The summary by person: the set's projects where the person column is exactly name and
// the opening date lies in [start, end].
void openPersonSummary(TADOClass &q, int setId, const QString &personColumn, const QString &name, const QDate &start,
                       const QDate &end);

// The task list: the projects opening from today on, by date, each with its countdown
// in days from today (computed by the query; nothing is written).
void openTaskList(TADOClass &q, const QDate &today);

// The chart frame runs these itself, one grouped statement a chart (parameter: set). The
// bid value of a set's confirmed projects by month (yields Mon, Sum_Cost; months without
// projects give no row); a value column of them totalled by a person column, in the
// person's order (yields Name, Total, Cnt).
QString monthlyValueStatement();
QString personTotalsStatement(const QString &personColumn, const QString &valueColumn);
} // namespace BidStore
