#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// A connection of a test's own to a data file, or to a server database when given a
// postgresql:// URI; closed and removed with it. A statement that fails is warned about
// with its reason, and its check fails.
class TestConnection {
public:
    explicit TestConnection(const QString &where);
    ~TestConnection();
    TestConnection(const TestConnection &) = delete;
    TestConnection &operator=(const TestConnection &) = delete;

    bool run(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql); // the first value of the first row

    QSqlDatabase db;

private:
    QString m_name;
};
