/*
 * Opens a connection of its own under a unique name, to PostgreSQL when given a server URI and
 * otherwise to an SQLite file, and reports failures as warnings so each check's own result shows
 * them.
 */
#include "TestConnection.h"
#include "DataFile.h"
#include "Database.h"
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

TestConnection::TestConnection(const QString &where)
    : m_name(QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QString error;
    if (Database::isServerUri(where)) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!Database::openServer(db, where, &error))
            qWarning() << error;
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(where);
        if (!db.open())
            qWarning() << db.lastError().text();
    }
}

TestConnection::~TestConnection()
{
    db.close();
    // The handle is cleared before removeDatabase, since Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool TestConnection::run(const QString &sql, const QVariantList &params)
{
    QString error;
    const bool ok = DataFile::run(db, sql, params, &error);
    if (!ok)
        qWarning() << sql << error;
    return ok;
}

QVariant TestConnection::scalar(const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qWarning() << sql << q.lastError().text();
    return q.value(0);
}
