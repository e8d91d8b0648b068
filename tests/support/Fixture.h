#pragma once
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariantMap>

// A temporary program folder with a new data file, and the data module pointed at it.
// Public state is reset on entry and exit, so tests do not leak into each other.
class Fixture {
public:
    explicit Fixture(bool withDataFile = true);
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    QString dir() const { return m_dir.path(); }
    QString path(const QString &relative) const;
    QSqlDatabase db() const;

    // Direct access for arranging and checking data (bound parameters).
    void exec(const QString &sql, const QVariantList &params = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &params = {}) const;
    QList<QVariantList> rows(const QString &sql, const QVariantList &params = {}) const;
    qint64 insert(const QString &table, const QVariantMap &values) const;

    static void resetPublicState();

private:
    QTemporaryDir m_dir;
};
