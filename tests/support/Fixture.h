#pragma once
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QMap>
#include <QVariantMap>

// A temporary program folder with a new data file, and the data module pointed at it.
// Under KORVEL_TEST_MODE=server the data set is a new database on the test server
// instead (KORVEL_DATABASE names it), and the helpers below run on that connection.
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
    // A user who signs in with password and holds the rights of pur: a row with the
    // password's hash; on a server, a row and a login role with that password and the
    // groups of those rights.
    void addLogin(const QString &name, const QString &password, const QString &pur = {}) const;
    // On a server, the users inserted by hand get roles and the groups of their stored
    // rights (no password), as an upgrade gives them; nothing in the data file.
    void adoptUsers() const;

    // The catalogue, alike on both storages: the server folds unquoted names to lower
    // case, so a name there is compared in lower case; the data file keeps its spelling.
    QStringList tables() const; // every table, by name
    bool hasTable(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;
    // SQL naming the stored type of an expression: "integer", "real", "text", …
    static QString typeOf(const QString &expression);

    // Every table, row for row by its key (the first column): equal before and after a
    // refused command means nothing was written.
    using Snapshot = QMap<QString, QList<QVariantList>>;
    Snapshot snapshot() const;

    // Makes every statement of a kind on a table fail with the text "boom" until
    // stopFailing: when is "<INSERT|UPDATE|DELETE> ON <table>".
    void failOn(const QString &when) const;
    void stopFailing() const;

    static void resetPublicState();
    static bool server(); // the tests run on a database server

private:
    QTemporaryDir m_dir;
    mutable QString m_failing; // the table failOn set a trigger on
};
