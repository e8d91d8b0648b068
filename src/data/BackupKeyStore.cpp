#include "BackupKeyStore.h"
#include "Database.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include <QUuid>

namespace {
QString reason(const SqlFault::Error &e)
{
    const QString refused = SqlFault::refusal(e.kind());
    if (!refused.isEmpty())
        return refused;
    // A server set up by an older version lacks the function: its owner upgrades it.
    if (e.state() == "42883")
        return QStringLiteral("数据库服务器还没有升级到这个版本，请数据库的所有者先升级它");
    return e.primary().isEmpty() ? e.text() : e.primary();
}

// Runs sql on a connection of its own as the signed-in user: the backup thread may call it.
bool run(const QString &sql, const QVariantList &params, SqlRun::Rows *rows, QString *error)
{
    const QString name = QStringLiteral("korvel-backupkey-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (Database::openServer(db, Database::serverUri(), error)) {
            try {
                *rows = SqlRun::run(db, sql, params);
                ok = true;
            } catch (const SqlFault::Error &e) {
                *error = reason(e);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

namespace BackupKeyStore {
bool read(QByteArray *value, QString *error)
{
    value->clear();
    SqlRun::Rows r;
    if (!run(QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name = ?"), {QString(Row)}, &r, error))
        return false;
    if (!r.rows.isEmpty())
        *value = QByteArray::fromBase64(r.rows.first().value(0).toString().toLatin1());
    return true;
}

bool write(const QByteArray &value, QString *error)
{
    SqlRun::Rows r;
    return run(QStringLiteral("SELECT korvel_backup_key_set(?)"), {QString::fromLatin1(value.toBase64())}, &r, error);
}
} // namespace BackupKeyStore
