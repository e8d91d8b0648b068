/*
 * Creates, checks and upgrades the program's SQLite data file, and holds helpers the server side
 * shares. create builds every table in a ".new" file beside the target inside one transaction. It
 * stores a random salt and a salted password verifier, marks the file with application_id, and
 * renames the file into place only after COMMIT. verifyFile runs from cheap to costly: header
 * against file size, SQLite's quick_check, then the exact catalogue, rebuilt in memory by
 * expectedCatalogue, then the password through verify. upgrade reads the Format and DeferredRow
 * rows, re-reads them under a lock, and applies Schema::upgradeSteps in one transaction. run is
 * the one statement runner everything here goes through.
 */
#include "DataFile.h"
#include "FileModes.h"
#include "Rights.h"
#include "PassHash.h"
#include "Schema.h"
#include "Settings.h"
#include "Transactions.h"
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <sodium.h>
#include <unistd.h>

namespace {
// Lowercase hex text, so salt and verifier can be stored as I_DbInfo values and read back with
// QByteArray::fromHex.
QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// libsodium's generic hash of the UTF-8 password, keyed by the salt; the same password and salt
// always give the same crypto_generichash_BYTES bytes, which is what verify compares.
QByteArray verifierOf(const QString &password, const QByteArray &salt)
{
    const QByteArray pw = password.toUtf8();
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(pw.constData()), size_t(pw.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
    return out;
}

// A private connection that is removed when it goes out of scope.
struct ScopedConnection {
    // A fresh UUID per instance, so nested or concurrent ScopedConnections never share one of Qt's
    // named connections.
    QString name = QStringLiteral("korvel-file-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db;
    explicit ScopedConnection(const QString &dbName, const QString &options = {})
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbName);
        db.setConnectOptions(options);
    }
    // The handle is closed and dropped before removeDatabase, because Qt complains when a
    // connection is removed while a QSqlDatabase still refers to it.
    ~ScopedConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};
} // namespace

namespace DataFile {
// With no values the text runs through exec directly; otherwise it is prepared and the values are
// bound in list order to the '?' placeholders. Either failure returns the driver's message in
// *error.
bool run(QSqlDatabase &db, const QString &sql, const QVariantList &params, QString *error, int *changed)
{
    QSqlQuery q(db);
    // Without values the text runs as it stands: the server cannot prepare BEGIN or CREATE.
    bool ok = params.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (!ok) {
        *error = q.lastError().text();
        return false;
    }
    for (const auto &p : params)
        q.addBindValue(p);
    if (!params.isEmpty() && !q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (changed)
        *changed = q.numRowsAffected();
    return true;
}

// Built once, on the first call; the returned reference stays valid for the rest of the program.
const QList<ReportFormat> &defaultReportFormats()
{
    static const QList<ReportFormat> formats = {
        {QStringLiteral("R_Report"), QStringLiteral("介绍信"), QStringLiteral("Report\\介绍信.fr3")},
        {QStringLiteral("R_Report"), QStringLiteral("介绍信登记台帐"), QStringLiteral("Report\\介绍信登记台帐.fr3")},
        {QStringLiteral("B_Report"), QStringLiteral("投标项目一览表"), QStringLiteral("Report\\投标项目一览表.fr3")},
        {QStringLiteral("B_Report"), QStringLiteral("投标工程管理台帐"),
         QStringLiteral("Report\\投标工程管理台帐.fr3")},
    };
    return formats;
}

QString openUri(const QString &path, bool readOnly)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

QString mustChangeRow(int userId) { return QStringLiteral("MustChange:%1").arg(userId); }

// Inserts one "MustChange:<ID>" row per user with that name, matching mustChangeRow. Because of
// NOT EXISTS a second call adds nothing, and a name with no user inserts nothing yet still
// succeeds.
bool markMustChange(QSqlDatabase &db, const QString &name, QString *error)
{
    return run(db,
               // Both storages: the mark is added once, whatever was there.
               QStringLiteral("INSERT INTO I_DbInfo (Name, Value) SELECT 'MustChange:' || u.ID, '1' FROM I_SysUser u"
                              " WHERE u.Name=? AND NOT EXISTS (SELECT 1 FROM I_DbInfo d"
                              " WHERE d.Name = 'MustChange:' || u.ID)"),
               {name}, error);
}

// The steps are chained with &&, so the first failure skips the rest and its message stays in
// *error. The order is Format row, first user with every right, optional mark, report formats.
bool fill(QSqlDatabase &db, const QString &userName, const QString &userPassword, QString *error, bool mustChange)
{
    bool ok = run(db, QStringLiteral("INSERT INTO I_DbInfo (Name, Value) VALUES ('Format', ?)"),
                  {QString::number(FormatVersion)}, error)
        && run(db, QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, ?)"),
               {userName, HashPassword(userPassword), Permissions::allText()}, error);
    // Comes after the user insert: the mark's SELECT needs that user's new ID.
    if (mustChange)
        ok = ok && markMustChange(db, userName, error);
    for (const auto &f : defaultReportFormats())
        ok = ok
            && run(db, QStringLiteral("INSERT INTO %1 (ReprotName, ReprotPath) VALUES (?, ?)").arg(f.table),
                   {f.name, f.path}, error);
    return ok;
}

bool create(const QString &path, const QString &dbPassword, const QString &userName, const QString &userPassword,
            QString *error, bool mustChange)
{
    QString err;
    // An existing file is refused before anything on disk is touched.
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("%1 already exists; it is left as it is").arg(path);
        return false;
    }
    FileModes::makeDir(QFileInfo(path).absolutePath());
    // Build beside the target and rename at the end, so a failure leaves no half file.
    const QString tmp = path + QStringLiteral(".new");
    // Clears a ".new" left by an earlier failed attempt.
    QFile::remove(tmp);
    // Made here with its mode: SQLite fills the empty file and gives its journal the same.
    const int made = FileModes::createNew(tmp);
    // createNew gives a descriptor, negative on failure; only the file and its mode are needed, so
    // the descriptor is closed at once.
    if (made < 0) {
        *error = QStringLiteral("cannot create %1").arg(tmp);
        return false;
    }
    ::close(made);
    bool ok = false;
    {
        // This scope ends the connection, closing SQLite's handle on tmp, before the rename below.
        ScopedConnection c(tmp);
        if (!c.db.open()) {
            *error = c.db.lastError().text();
            return false;
        }
        // Everything up to COMMIT is one transaction, so a failed statement leaves no partly
        // filled schema committed.
        ok = run(c.db, QStringLiteral("BEGIN"), {}, &err);
        for (const QString &stmt : Schema::statements(Schema::Store::File))
            ok = ok && run(c.db, stmt, {}, &err);
        InitSodium();
        // A new 16-byte salt per file, so the same database password gives a different PassCheck
        // in every file.
        QByteArray salt(16, '\0');
        randombytes_buf(salt.data(), size_t(salt.size()));
        ok = ok
            && run(c.db, QStringLiteral("INSERT INTO I_DbInfo VALUES ('PassSalt', ?), ('PassCheck', ?)"),
                   {hex(salt), hex(verifierOf(dbPassword, salt))}, &err)
            && fill(c.db, userName, userPassword, &err, mustChange);
        // verify refuses any file without this application_id, so it is set inside the same
        // transaction as the data.
        ok = ok && run(c.db, QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId), {}, &err)
            && run(c.db, QStringLiteral("COMMIT"), {}, &err);
    }
    // QFile::rename does not overwrite: if something appeared at path meanwhile, the copy fails
    // instead of replacing it.
    if (ok && !QFile::rename(tmp, path)) {
        err = QStringLiteral("cannot rename %1 to %2").arg(tmp, path);
        ok = false;
    }
    // On any failure the temporary file goes, and *error gets the message of the first step that
    // failed.
    if (!ok) {
        QFile::remove(tmp);
        *error = err;
    }
    return ok;
}

namespace {
// Data files from before format 3 kept no requests for a new password: a user still on
// the first user's default password is asked for one now.
bool markDefaultPasswords(QSqlDatabase &db, QString *error)
{
    // Every stored hash is compared with the configured first-user password; any result but Wrong
    // counts as that password.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Name, Pass FROM I_SysUser"))) {
        *error = q.lastError().text();
        return false;
    }
    const QString standard = Settings::firstUserPassword();
    QStringList names;
    while (q.next()) {
        try {
            // CheckPassword may throw on a value it cannot read; catching it keeps one bad row
            // from stopping the others.
            if (CheckPassword(standard, q.value(1).toString()) != PassCheck::Wrong)
                names << q.value(0).toString();
        } catch (...) {
            // An unreadable old value is no default password.
        }
    }
    // Marks are written only after the SELECT has been read through, so no insert runs while that
    // query is still open.
    for (const QString &name : names)
        if (!markMustChange(db, name, error))
            return false;
    return true;
}
} // namespace

// The steps held back while later ones ran (see Schema::DeferredRow), as read from db.
QList<int> deferredSteps(QSqlDatabase &db, bool forUpdate = false)
{
    QSqlQuery q(db);
    QList<int> out;
    // The Value of the DeferredRow row, a comma list: "4, 6" gives [4, 6]. Entries at or below
    // Schema::OldestFormat are dropped, and a failed query or missing row gives an empty list.
    // forUpdate locks the row, which upgrade asks for only on the server.
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=?%4")
                  .arg(Schema::I_DbInfo.Value, Schema::I_DbInfo.table, Schema::I_DbInfo.Name,
                       forUpdate ? QStringLiteral(" FOR UPDATE") : QString()));
    q.addBindValue(QString(Schema::DeferredRow));
    if (q.exec() && q.next())
        for (const QString &part : q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const int to = part.trimmed().toInt(); to > Schema::OldestFormat)
                out << to;
    return out;
}

void upgrade(QSqlDatabase &db)
{
    const bool server = db.driverName() == QLatin1String("QPSQL");
    const QString read = QStringLiteral("SELECT %1 FROM %2 WHERE %3='%4'")
                             .arg(Schema::I_DbInfo.Value, Schema::I_DbInfo.table, Schema::I_DbInfo.Name,
                                  Schema::FormatRow);
    // Returns 0 when the query fails or the Format row is missing.
    auto format = [&db](const QString &sql) {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toInt() : 0;
    };
    const int stored = format(read);
    // Leaves at once, without a transaction, for a format it does not know, or for a current one
    // with nothing held back.
    if (stored < Schema::OldestFormat || stored > Schema::FormatVersion
        || (stored == Schema::FormatVersion && deferredSteps(db).isEmpty()))
        return;
    // Nothing is said to the user either way: data that stays behind keeps working and
    // is looked at again at the next open.
    const QString con = db.connectionName();
    if (!Transactions::begin(con))
        return;
    // Read again under the lock, so that of two copies opening at once one upgrades. The
    // data file's transaction holds the write lock already; the server locks the row.
    int at = format(server ? read + QStringLiteral(" FOR UPDATE") : read);
    const int before = at;
    const QList<int> deferred = deferredSteps(db, server);
    QList<int> held;
    QString err;
    // A re-read value below OldestFormat skips every step, and the transaction is then released.
    bool ok = at >= Schema::OldestFormat;
    for (const Schema::Step &step : Schema::upgradeSteps()) {
        // A step runs when it leads past the current format or was held back before. Example:
        // at=3, deferred=[2]: the step to 2 runs, the step to 3 is skipped, and steps to 4 and
        // above run.
        if (!ok || (step.to <= at && !deferred.contains(step.to)))
            continue;
        if (!step.holdsBack.isEmpty()) {
            QSqlQuery q(db);
            // A holdsBack query that fails or returns any row keeps the step back; its target goes
            // to held, and later steps still run.
            if (!q.exec(step.holdsBack) || q.next()) {
                held << step.to;
                continue;
            }
        }
        for (const QString &stmt : step.statements(server ? Schema::Store::Server : Schema::Store::File))
            ok = ok && run(db, stmt, {}, &err);
        if (ok)
            at = std::max(at, step.to);
    }
    // Only data files that cross format 3 in this run get the default-password marks.
    if (ok && !server && before < 3 && at >= 3)
        ok = markDefaultPasswords(db, &err);
    if (ok && at > before)
        ok = run(db,
                 QStringLiteral("UPDATE %1 SET %2=? WHERE %3='%4'")
                     .arg(Schema::I_DbInfo.table, Schema::I_DbInfo.Value, Schema::I_DbInfo.Name, Schema::FormatRow),
                 {QString::number(at)}, &err);
    // The row is rewritten only when the held-back set changed: it is deleted, then written again
    // as a list, e.g. [4, 6] as "4,6", unless nothing is held.
    if (ok && held != deferred) {
        QStringList list;
        for (int to : held)
            list << QString::number(to);
        ok = run(db, QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(Schema::I_DbInfo.table, Schema::I_DbInfo.Name),
                 {QString(Schema::DeferredRow)}, &err)
            && (held.isEmpty()
                || run(db,
                       QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                           .arg(Schema::I_DbInfo.table, Schema::I_DbInfo.Name, Schema::I_DbInfo.Value),
                       {QString(Schema::DeferredRow), list.join(QLatin1Char(','))}, &err));
    }
    // Commits only when the format or the held set changed; otherwise the transaction goes back
    // through Transactions::release.
    if (ok && (at > before || held != deferred))
        Transactions::commit(con);
    else
        Transactions::release(con);
}

QString verify(QSqlDatabase &db, const QString &dbPassword)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return QStringLiteral("not a readable database: %1").arg(q.lastError().text());
    if (q.value(0).toInt() != ApplicationId)
        return QStringLiteral("not a data file of this program");
    QByteArray salt, check;
    if (!q.exec(QStringLiteral("SELECT Name, Value FROM I_DbInfo")))
        return QStringLiteral("not a data file of this program");
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("PassSalt"))
            salt = QByteArray::fromHex(q.value(1).toString().toLatin1());
        else if (q.value(0).toString() == QLatin1String("PassCheck"))
            check = QByteArray::fromHex(q.value(1).toString().toLatin1());
    }
    // A missing salt, or a check of the wrong length, is treated as a file without a password
    // check rather than a wrong password.
    if (salt.isEmpty() || check.size() != crypto_generichash_BYTES)
        return QStringLiteral("the data file has no password check");
    const QByteArray got = verifierOf(dbPassword, salt);
    // sodium_memcmp takes the same time wherever the bytes differ.
    if (sodium_memcmp(got.constData(), check.constData(), size_t(check.size())) != 0)
        return QStringLiteral("wrong database password");
    return {};
}

qint64 expectedSize(const QByteArray &header)
{
    // Gives 0 (so any size passes) for a header shorter than 100 bytes or without the SQLite magic
    // text.
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3", 16)))
        return 0;
    const auto *u = reinterpret_cast<const uchar *>(header.constData());
    const auto be32 = [](const uchar *p) {
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    };
    // Page size is big-endian at bytes 16–17; the value 1 stands for 65536, which two bytes cannot
    // hold. Example: 0x10 0x00 is 4096, and with a page count of 25 at offset 28 the file must be
    // 102400 bytes.
    const quint32 pageSize = u[16] == 0 && u[17] == 1 ? 65536u : quint32(u[16]) << 8 | u[17];
    // The page count in the header holds when its change counter matches (offsets 24, 92).
    if (be32(u + 24) != be32(u + 92))
        return 0;
    return qint64(be32(u + 28)) * pageSize;
}

bool knownVersions(const QByteArray &header)
{
    // Bytes 18 and 19 are the write and read versions.
    const auto known = [](char v) { return v == 1 || v == 2; };
    return header.size() >= 20 && known(header[18]) && known(header[19]);
}

QString verifyFile(const QString &path, const QString &dbPassword)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("file not found");
    {
        // SQLite reads a copy cut short without complaint; the start-up check does not.
        QFile f(path);
        // A file that cannot be opened for reading is reported with the same text as a short one.
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("the file is cut short");
        const QByteArray header = f.read(100);
        if (f.size() < expectedSize(header))
            return QStringLiteral("the file is cut short");
        // A header under 20 bytes skips this test and is left to SQLite's own open.
        if (header.size() >= 20 && !knownVersions(header))
            return QStringLiteral("the file's header is damaged");
    }
    // Opened read-only by URI, so checking never creates or changes a file.
    ScopedConnection c(openUri(path, true), QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    if (!c.db.open())
        return c.db.lastError().text();
    QSqlQuery q(c.db);
    // quick_check returns the single row "ok" when it finds nothing wrong.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
        return QStringLiteral("the file is damaged");
    // The start-up check looks the format up by its index; a file whose index has lost it
    // would be refused there, so it is no good as a backup either.
    if (!q.exec(QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name='Format'")) || !q.next())
        return QStringLiteral("the file is damaged");
    const int format = q.value(0).toInt();
    // Finishing the statement frees it before the connection is queried again.
    q.finish();
    // Anything the program did not make (a trigger that runs at the next save, a view, a
    // column more) would come along with the data: such a file is no backup of ours.
    const QStringList expected = expectedCatalogue(format, deferredSteps(c.db));
    // The sorted lists must match entry for entry; an unknown format gives an empty expectation
    // and is refused.
    if (expected.isEmpty() || catalogue(c.db) != expected)
        return QStringLiteral("the file's tables are not the ones its format has");
    return verify(c.db, dbPassword);
}

// Each object becomes "type|name|tbl_name|sql", with whitespace runs collapsed; sorting makes the
// result independent of sqlite_master's order. A read failure gives the single entry "unreadable",
// which no expected catalogue equals.
QStringList catalogue(QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")))
        return {QStringLiteral("unreadable")};
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString().simplified()}
                   .join(QLatin1Char('|'));
    out.sort();
    return out;
}

QStringList expectedCatalogue(int format, const QList<int> &deferred)
{
    // Only formats from Schema::OldestFormat to FormatVersion have a known catalogue; others get
    // an empty list.
    if (format < Schema::OldestFormat || format > FormatVersion)
        return {};
    // Made in memory by the program's own statements, stepped back to the format asked for.
    ScopedConnection c(QStringLiteral(":memory:"));
    if (!c.db.open())
        return {};
    QString err;
    bool ok = true;
    // Starts from the current schema, exactly as create builds it.
    for (const QString &stmt : Schema::statements(Schema::Store::File))
        ok = ok && run(c.db, stmt, {}, &err);
    const auto &steps = Schema::upgradeSteps();
    // Newest step first, because each fileBefore undoes its step from the state that step left.
    // For format 3 with steps to 4 and 5, step 5's fileBefore runs before step 4's; a deferred
    // step is undone too.
    for (auto step = steps.crbegin(); step != steps.crend(); ++step)
        if (step->to > format || deferred.contains(step->to))
            for (const QString &stmt : step->fileBefore)
                ok = ok && run(c.db, stmt, {}, &err);
    return ok ? catalogue(c.db) : QStringList();
}
} // namespace DataFile
