#pragma once
#include "Schema.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

// A server backup is restored without running any of its text: its table data, as
// pg_restore prints it (COPY blocks in text format), is read here, every value checked
// against the schema, and the rows written with bound values into the tables the program
// made. Everything else the archive holds is never read.
namespace ServerRestore {
struct TableRows {
    const Schema::Table *table = nullptr;
    QList<int> columns;       // the schema's index of each of the archive's columns, in its order
    QList<QVariantList> rows; // each value as its text (checked for its column's kind), or null
};

// Reads the COPY blocks of script (pg_restore --data-only --file=-). Empty when it holds
// exactly one block of every table of the program, with the schema's columns, values of
// their kinds and a format row this version opens (its own or an older one), else why not
// (naming the table, row and column of a bad value).
QString parse(const QByteArray &script, QList<TableRows> *tables);

// Replaces the rows of the program's tables at uri by tables, in one transaction: the
// tables are locked (waiting at most 30 s), emptied (not dropped: ownership and grants
// stay), filled, and their keys set to go on after the restored ones. I_SysUser is kept as
// it is: the users are the server's roles, which a backup neither makes nor grants; so is
// the format row, which tells the layout of the tables that stay.
// A failure rolls everything back and says why in *error (the table and rows, and the
// server's own words). progress(done, total) follows the tables.
bool load(const QString &uri, const QList<TableRows> &tables, const std::function<void(qint64, qint64)> &progress,
          QString *error);
} // namespace ServerRestore
