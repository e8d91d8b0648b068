#include "ServerRows.h"
#include "RowCodec.h"
#include "ServerSql.h"
#include <QRegularExpression>
#include <libpq-fe.h>
#include <optional>

namespace {
QHash<QString, QString> &nameSpelling()
{
    static QHash<QString, QString> spelling;
    return spelling;
}

// The data file gives the rows of a plain SELECT in the order of its key (or of the index
// it reads by); a server gives them in whatever order its table happens to hold them, which
// changes as rows are updated. A plain SELECT of one table without an order of its own
// is read on the server in the order of the key.
QString inKeyOrder(const QString &sql, const QString &key)
{
    static const QRegularExpression plain(QStringLiteral("^\\s*select\\s+[^()]*?\\bfrom\\b(?!.*\\border\\s+by\\b)"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    if (key.isEmpty() || !plain.match(sql).hasMatch())
        return sql;
    return sql + QStringLiteral(" ORDER BY ") + RowSource::quoted(key);
}
} // namespace

namespace ServerRows {
void setNameSpelling(const QHash<QString, QString> &spelling) { nameSpelling() = spelling; }

RowSource::RowSet read(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    RowSource::RowSet set;
    set.table = RowSource::singleTableOf(sql);
    const auto info = set.table.isEmpty() ? QHash<QString, RowSource::ColumnInfo>()
                                          : RowSource::tableInfo(db, set.table);
    QString key;
    for (auto it = info.constBegin(); it != info.constEnd() && key.isEmpty(); ++it)
        if (it->isKey)
            key = it.key();
    // Row by row from the server, each packed as it comes: the register of a large set is
    // held once, packed, rather than also as the server's whole text result.
    QVector<ServerSql::Kind> kinds;
    std::optional<RowCodec::Packer> packer;
    ServerSql::execRows(db, inKeyOrder(sql, key), params, [&](const PGresult *r) {
        const int n = PQnfields(r);
        if (!packer) {
            for (int i = 0; i < n; ++i) {
                Dataset::Field f;
                const QString name = QString::fromUtf8(PQfname(r, i));
                f.name = nameSpelling().value(name, name);
                kinds << ServerSql::kindOfType(PQftype(r, i));
                f.kind = RowSource::kindOfServer(PQftype(r, i));
                const auto ci = info.constFind(f.name.toLower());
                if (ci != info.constEnd()) {
                    f.isKey = ci->isKey;
                    f.inTable = true;
                    if (f.isKey && set.keyCol < 0)
                        set.keyCol = i;
                }
                set.fields.append(f);
            }
            packer.emplace(n);
        }
        const int count = PQntuples(r);
        for (int row = 0; row < count; ++row) {
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, row, i)) {
                    packer->null();
                    continue;
                }
                const char *text = PQgetvalue(r, row, i);
                const int length = PQgetlength(r, row, i);
                switch (kinds[i]) {
                case ServerSql::Kind::Integer:
                case ServerSql::Kind::Boolean:
                    packer->integer(ServerSql::cellValue(text, length, kinds[i]).toLongLong());
                    break;
                case ServerSql::Kind::Real:
                    packer->real(QByteArray::fromRawData(text, length).toDouble());
                    break;
                case ServerSql::Kind::Bytes: {
                    const QByteArray b = ServerSql::cellValue(text, length, kinds[i]).toByteArray();
                    packer->blob(b.constData(), b.size());
                    break;
                }
                default:
                    packer->text(text, length);
                    break;
                }
            }
            set.rows.append(packer->finish());
        }
    });
    return set;
}
} // namespace ServerRows
