#pragma once
#include <QList>
#include <QPair>
#include <QString>

// Copies a whole data set between a data file and a PostgreSQL database (either way;
// file to file and server to server work too). The target must be empty: a data file
// that does not exist yet, or a database without tables. It ends up with exactly the
// source's rows, keys kept, values in the target's types. A value the target cannot hold
// refuses the copy, naming table, key and column; nothing is dropped or changed: text that
// is not valid UTF-8 or holds a NUL is refused too. The one change: a password stored in
// the legacy reversible form arrives as a hash.
namespace DataCopy {
struct TableTotals {
    QString table;
    qint64 rows = 0;
    QList<QPair<QString, double>> sums; // money column → sum of its values
    // Every value of every row in key order, hashed alike on both sides (SHA-256, hex).
    QString digest;
    // I_SysUser: the legacy passwords made hashes, and the users whose legacy value
    // decoded to nothing (they keep an unusable password and need a reset).
    int passwordsRetired = 0;
    QStringList passwordsLost;
};

// from, to: a data file path or a postgresql:// URI. dbPassword opens a source data file
// and becomes the password check of a target one. The server side runs in one
// transaction; a target file is built beside its name and renamed at the end. Before it
// returns true it compares, table by table, the row count, the sum of every money column
// and a digest of every value of every row (of what was sent, and of what the target
// reads back) in source and target (*totals receives them); a difference, like any failure,
// leaves no target behind and *error says why (never with a password in it).
bool copy(const QString &from, const QString &to, const QString &dbPassword, QList<TableTotals> *totals,
          QString *error);

// Checks a data file (or database) as a copy's source is checked, and a file's every page
// (SQLite's integrity check), then reads each table's totals in one snapshot (*totals).
// Nothing is written. False with the reason in *error.
bool check(const QString &from, const QString &dbPassword, QList<TableTotals> *totals, QString *error);

// How a place is named in messages: a path as given, a URI without its password.
QString label(const QString &where);
} // namespace DataCopy
