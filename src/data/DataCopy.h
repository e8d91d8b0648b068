#pragma once
#include <QList>
#include <QPair>
#include <QString>

// Copies a whole data set between a data file and a PostgreSQL database (either way;
// file to file and server to server work too). The target must be empty: a data file
// that does not exist yet, or a database without tables. It ends up with exactly the
// source's rows, keys kept, values in the target's types. A value the target cannot hold
// refuses the copy, naming table, key and column; nothing is dropped or changed.
namespace DataCopy {
struct TableTotals {
    QString table;
    qint64 rows = 0;
    QList<QPair<QString, double>> sums; // money column → sum of its values
};

// from, to: a data file path or a postgresql:// URI. dbPassword opens a source data file
// and becomes the password check of a target one. The server side runs in one
// transaction; a target file is built beside its name and renamed at the end. Before it
// returns true it compares, table by table, the row count and the sum of every money
// column in source and target (*totals receives them); a difference, like any failure,
// leaves no target behind and *error says why (never with a password in it).
bool copy(const QString &from, const QString &to, const QString &dbPassword, QList<TableTotals> *totals,
          QString *error);

// How a place is named in messages: a path as given, a URI without its password.
QString label(const QString &where);
} // namespace DataCopy
