#pragma once
#include "Dataset.h"
#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// What a storage's reader gives a data set on Open, and the facts about tables that the
// readers and the data set's writes share.
namespace RowSource {
struct RowSet {
    QString table; // the one table of a plain SELECT, else empty (nothing can be written)
    QVector<Dataset::Field> fields;
    QVector<QByteArray> rows; // packed (RowCodec)
    int keyCol = -1;
};

struct ColumnInfo {
    Dataset::FieldKind kind;
    bool isKey;
};

// A column's kind from the type the data file declares for it, and from the server's type.
Dataset::FieldKind kindOfDeclared(const QString &declared);
Dataset::FieldKind kindOfServer(unsigned int type);
// Column kinds and keys of a table (by lower-case column name), read once per connection
// and table.
QHash<QString, ColumnInfo> tableInfo(const QSqlDatabase &db, const QString &table);
// The table of a SELECT from one table, else empty.
QString singleTableOf(const QString &sql);
// A table or column name in the statements the data set writes: quoted, so that no name
// is a keyword, and in lower case, the case the server folds the windows' unquoted names
// to (the data file compares names without regard to case).
QString quoted(const QString &name);
} // namespace RowSource
