// Backup and restore in server mode: pg_dump writes the archive; a restore reads only its rows.
#include "AppPaths.h"
#include "BakData.h"
#include "DataCon.h"
#include "Database.h"
#include "Schema.h"
#include "DataFile.h"
#include "FileModes.h"
#include "ServerRestore.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace {
QString tool(const QString &name) { return QStandardPaths::findExecutable(name); }

// The server's address for libpq without any password, which goes in PGPASSWORD: the
// command line of a program is readable by every account of the machine.
QStringList connection(const QString &uri, QProcessEnvironment *env)
{
    QString password;
    const QString address = Database::splitPassword(uri, &password);
    if (!password.isEmpty())
        env->insert(QStringLiteral("PGPASSWORD"), password);
    env->insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env->insert(QStringLiteral("PGAPPNAME"), QStringLiteral("korvel-backup"));
    return {QStringLiteral("--no-password"), QStringLiteral("--dbname=") + address};
}

// Runs a client program to its end; each line it writes to stderr goes to onLine.
// False with its last words in *error when it cannot start or does not succeed.
bool runTool(const QString &name, const QStringList &args, const QProcessEnvironment &env,
             const std::function<void(const QString &)> &onLine, QByteArray *out, QString *error)
{
    const QString program = tool(name);
    if (program.isEmpty()) {
        *error = QStringLiteral("%1 was not found (package postgresql-client-15)").arg(name);
        return false;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(30000)) {
        *error = QStringLiteral("%1 did not start").arg(name);
        return false;
    }
    p.closeWriteChannel();
    QByteArray pending;
    QStringList said;
    const auto take = [&] {
        pending += p.readAllStandardError();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1)) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            said << line;
            if (said.size() > 8)
                said.removeFirst();
            if (onLine)
                onLine(line);
        }
        if (out)
            *out += p.readAllStandardOutput();
    };
    // The progress handler may process events, which can reap the program: ask its state,
    // not waitForFinished, whether it still runs.
    while (p.state() != QProcess::NotRunning) {
        p.waitForFinished(100);
        take();
    }
    take();
    pending += '\n';
    take();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Only the lines that say what went wrong, not the progress chatter.
        QStringList why;
        for (const QString &line : said)
            if (line.contains(QLatin1String("error")) || line.contains(QLatin1String("FATAL"))
                || line.contains(QLatin1String("fail")))
                why << line;
        *error = QStringLiteral("%1 failed: %2").arg(name, (why.isEmpty() ? said : why).join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

// The archive's rows, read without a server: pg_restore only prints them (it is given no
// database, so it connects to nothing and runs nothing), and of what it prints only the
// rows are read, checked value by value. The entries' names and stored statements are
// not looked at: nothing of them is ever run. Empty when dump is a backup of ours, else why not.
QString readServerDump(const QString &dump, QList<ServerRestore::TableRows> *tables)
{
    QString error;
    QByteArray rows;
    if (!runTool(QStringLiteral("pg_restore"), {QStringLiteral("--data-only"), QStringLiteral("--file=-"), dump},
                 QProcessEnvironment::systemEnvironment(), {}, &rows, &error))
        return error;
    return ServerRestore::parse(rows, tables);
}
} // namespace

namespace BakData {
QString serverBackupFile() { return AppPaths::file(QStringLiteral("Backup/Data.dump")); }

QString missingServerTool()
{
    for (const char *name : {"pg_dump", "pg_restore"})
        if (tool(QLatin1String(name)).isEmpty())
            return QLatin1String(name);
    return {};
}

QString checkServerDump(const QString &dump, QList<QPair<QString, qint64>> *rows)
{
    QList<ServerRestore::TableRows> tables;
    const QString why = readServerDump(dump, &tables);
    if (rows && why.isEmpty())
        for (const ServerRestore::TableRows &t : tables)
            rows->append({QString(t.table->name), qint64(t.rows.size())});
    return why;
}

bool backupServer(const QString &uri, const QString &dest, const Progress &progress, QString *error)
{
    const QString tmp = tempBeside(dest);
    if (QFileInfo::exists(tmp) && !QFile::remove(tmp)) {
        *error = QStringLiteral("cannot remove %1").arg(tmp);
        return false;
    }
    // Made here with the data home's mode; pg_dump writes into it and keeps the mode.
    if (const int made = FileModes::createNew(tmp); made >= 0) {
        ::close(made);
    } else {
        *error = QStringLiteral("cannot create %1").arg(tmp);
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList args = QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + tmp,
                                         QStringLiteral("--verbose"), QStringLiteral("--lock-wait-timeout=30000")}
        + connection(uri, &env);
    // pg_dump names each table as it dumps its rows.
    const qint64 total = Schema::tables().size();
    qint64 done = 0;
    const auto onLine = [&](const QString &line) {
        if (line.contains(QLatin1String("dumping contents of table")) && progress)
            progress(++done, total);
    };
    bool ok = runTool(QStringLiteral("pg_dump"), args, env, onLine, nullptr, error);
    if (ok) {
        // A backup that could not be restored is no backup: check it as the restore will.
        *error = checkServerDump(tmp);
        ok = error->isEmpty() && putInPlace(tmp, dest, error);
    }
    if (!ok)
        QFile::remove(tmp);
    return ok;
}

RestoreResult restoreServer(const QString &uri, const QString &dump, const Progress &progress, QStringList *others,
                            QString *error)
{
    if (DataFrmCon)
        DataFrmCon->Close();
    if (!QFileInfo(dump).isFile())
        return RestoreResult::NoBackup;
    QList<ServerRestore::TableRows> tables;
    *error = readServerDump(dump, &tables);
    if (!error->isEmpty())
        return RestoreResult::Failed;
    // Another PC still working on the data would go on writing its rows over the restored
    // ones: only the one copy of the program connected may restore, as with the data file.
    bool owner = false;
    if (!DataFile::ownsServer(uri, &owner, error))
        return RestoreResult::Failed;
    if (!owner)
        return RestoreResult::NotOwner;
    others->clear();
    if (!Database::otherCopies(uri, others, error))
        return RestoreResult::Failed;
    if (!others->isEmpty())
        return RestoreResult::InUse;
    // Nothing of the archive runs: its rows go into the tables as they are, in one
    // transaction, so a failure leaves the database as it was.
    if (!ServerRestore::load(uri, tables, progress, error))
        return RestoreResult::Failed;
    // The tables keep their owner and grants; the roles' grants and functions are made
    // again from the program's own definitions, and an older format is brought up to date.
    QStringList waiting;
    return DataFile::upgradeServer(uri, &waiting, error) ? RestoreResult::Done : RestoreResult::Failed;
}
} // namespace BakData
