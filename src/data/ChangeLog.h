#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TADOClass;

// The change log: who changed which rows of the logged tables, when, and each changed
// column's old and new value (a password only as "***"). One change is one transaction.
//
// On a server the server writes it (a trigger of the administrator's, see ServerRoles).
// On the data file the program's own connection writes it: temporary triggers made on
// that connection put every written row into the log within the same transaction, so a
// change that rolls back leaves no record. Another program writing the file is not seen.
namespace ChangeLog {
// What a password's old and new values read as in the log.
inline constexpr char16_t HiddenValue[] = u"***";

// Makes the data file connection db write the log (again after every open). False when the
// connection gives no handle for it.
bool install(const QSqlDatabase &db);
// The user the data file's log names for changes from now on (the sign-in sets it).
void setOperator(const QString &name);

// The columns of a logged row, as the log keeps them: "Name: old → new; …".
QString describe(const QString &columnsJson);

struct Filter {
    QStringList tables; // empty: all
    QString user;       // exact name; empty: anyone
    QString from, to;   // "yyyy-MM-dd", both inclusive; empty: open
    QString text;       // contained in a user name or any value; empty: any
};
// The logged rows matching filter, newest change first, into q: ChangeID, At, UserName,
// Host, TableName, RowKey, Op, Columns.
void open(TADOClass &q, const Filter &filter);
// One row's history, newest first, in the same columns.
void openHistory(TADOClass &q, const QString &table, const QString &key);
} // namespace ChangeLog
