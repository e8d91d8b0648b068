#include "Fixture.h"
#include "AppPaths.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataFile.h"
#include "PubModule.h"
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

Fixture::Fixture(bool withDataFile)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    resetPublicState();
    AppPaths::setAppDir(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("Report"));
    if (withDataFile) {
        QString error;
        if (!DataFile::create(AppPaths::dataFile(), QStringLiteral("$Mirtal$"), QStringLiteral("admin"),
                              QStringLiteral("admin"), &error))
            throw std::runtime_error(error.toStdString());
    }
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = AppPaths::dataFile();
}

Fixture::~Fixture()
{
    delete DataFrmCon;
    DataFrmCon = nullptr;
    resetPublicState();
    Clock::setFixed({});
    AppPaths::setAppDir({});
}

void Fixture::resetPublicState()
{
    RefItemID = RefItemYear = BidItemID = BidItemYear = 0;
    RefItemName.clear();
    BidItemName.clear();
    CurOperator.clear();
    PurviewList.clear();
}

QString Fixture::path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

QSqlDatabase Fixture::db() const { return DataFrmCon->ADOConData(); }

namespace {
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    for (const auto &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q;
}
} // namespace

void Fixture::exec(const QString &sql, const QVariantList &params) const { run(db(), sql, params); }

QVariant Fixture::scalar(const QString &sql, const QVariantList &params) const
{
    QSqlQuery q = run(db(), sql, params);
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantList> Fixture::rows(const QString &sql, const QVariantList &params) const
{
    QSqlQuery q = run(db(), sql, params);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

qint64 Fixture::insert(const QString &table, const QVariantMap &values) const
{
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    QSqlQuery q = run(db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      params);
    return q.lastInsertId().toLongLong();
}
