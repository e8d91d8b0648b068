// Backup and restore in server mode, through PostgreSQL's own client programs.
#include "AppPaths.h"
#include "BakData.h"
#include "DataCon.h"
#include "Database.h"
#include "Schema.h"
#include "DataFile.h"
#include "FileModes.h"
#include "ServerRoles.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <unistd.h>

namespace {
// Every table, sequence, index and function of our schema, in the server's lower case.
struct Objects {
    QSet<QString> tables, sequences, indexes, functions;
};

const Objects &ours()
{
    static const Objects objects = [] {
        Objects o;
        const auto lower = [](Schema::Ident name) { return QString(name).toLower(); };
        for (const Schema::Table &t : Schema::tables()) {
            o.tables << lower(t.name);
            // The sequence behind an identity key, named as the server names it.
            const Schema::Column &key = t.columns[t.key()];
            if (key.kind == Schema::Kind::Identity)
                o.sequences << lower(t.name) + QLatin1Char('_') + lower(key.name) + QStringLiteral("_seq");
        }
        for (const Schema::Index &i : Schema::indexes())
            o.indexes << lower(i.name);
        for (const Schema::Function &f : Schema::serverFunctions())
            o.functions << lower(f.name);
        for (const QString &f : ServerRoles::functionNames())
            o.functions << f;
        return o;
    }();
    return objects;
}

QString tool(const QString &name) { return QStandardPaths::findExecutable(name); }

// The server's address for libpq without the password, which goes in PGPASSWORD.
QStringList connection(const QString &uri, QProcessEnvironment *env)
{
    QUrl url(uri);
    if (!url.password().isEmpty())
        env->insert(QStringLiteral("PGPASSWORD"), url.password());
    url.setPassword(QString());
    env->insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env->insert(QStringLiteral("PGAPPNAME"), QStringLiteral("korvel-backup"));
    return {QStringLiteral("--no-password"), QStringLiteral("--dbname=") + url.toString(QUrl::FullyEncoded)};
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

QString checkServerDump(const QString &dump)
{
    // The archive's table of contents: "id; tableoid oid TYPE schema name owner".
    QByteArray list;
    QString error;
    if (!runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dump},
                 QProcessEnvironment::systemEnvironment(), {}, &list, &error))
        return error;
    static const QRegularExpression entry(
        QStringLiteral("^\\d+; \\d+ \\d+ (TABLE DATA|TABLE|SEQUENCE SET|SEQUENCE OWNED BY|SEQUENCE|CONSTRAINT|INDEX|"
                       "FUNCTION|\\S+(?: \\S+)*?) (\\S+) (\\S+)"));
    const Objects &o = ours();
    QSet<QString> tables, data;
    for (const QString &line : QString::fromUtf8(list).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // The rights' grants: a restore does not replay them, it makes them anew.
        if (line.section(QLatin1Char(' '), 3, 3) == QLatin1String("ACL"))
            continue;
        const auto m = entry.match(line);
        const QString type = m.captured(1), schema = m.captured(2), name = m.captured(3);
        bool known = m.hasMatch() && schema == QLatin1String("public");
        if (known && type == QLatin1String("TABLE"))
            known = o.tables.contains(name) && (tables << name, true);
        else if (known && type == QLatin1String("TABLE DATA"))
            known = o.tables.contains(name) && (data << name, true);
        else if (known && type.startsWith(QLatin1String("SEQUENCE")))
            known = o.sequences.contains(name);
        else if (known && type == QLatin1String("CONSTRAINT"))
            known = o.tables.contains(name); // "CONSTRAINT public table key_name"
        else if (known && type == QLatin1String("INDEX"))
            known = o.indexes.contains(name);
        else if (known && type == QLatin1String("FUNCTION"))
            known = o.functions.contains(name.section(QLatin1Char('('), 0, 0));
        else
            known = false;
        if (!known)
            return QStringLiteral("not a backup of this program: it holds %1").arg(line.section(QLatin1Char(' '), 3));
    }
    if (tables != o.tables || data != o.tables)
        return QStringLiteral("not a backup of this program: it lacks some of its tables");
    // The format row, read from the archive without a server.
    QByteArray info;
    if (!runTool(QStringLiteral("pg_restore"),
                 {QStringLiteral("--data-only"), QStringLiteral("--table=") + QString(Schema::I_DbInfo.table).toLower(),
                  QStringLiteral("--file=-"), dump},
                 QProcessEnvironment::systemEnvironment(), {}, &info, &error))
        return error;
    if (!QString::fromUtf8(info)
             .split(QLatin1Char('\n'))
             .contains(QStringLiteral("%1\t%2").arg(Schema::FormatRow).arg(Schema::FormatVersion)))
        return QStringLiteral("the backup holds data of another version of this program");
    return {};
}

bool backupServer(const QString &uri, const QString &dest, const Progress &progress, QString *error)
{
    const QString tmp = dest + QStringLiteral(".tmp");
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
    const qint64 total = ours().tables.size();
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
    *error = checkServerDump(dump);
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Another office PC in the middle of a save holds its rows: wait for it a while,
    // then give up rather than hang.
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=30000"));
    // One transaction: a failure anywhere rolls back the dropped tables as well. The
    // restoring user owns what it makes; the dump's owners and grants are not replayed.
    const QStringList args = QStringList{QStringLiteral("--single-transaction"),
                                         QStringLiteral("--exit-on-error"),
                                         QStringLiteral("--clean"),
                                         QStringLiteral("--if-exists"),
                                         QStringLiteral("--no-owner"),
                                         QStringLiteral("--no-privileges"),
                                         QStringLiteral("--verbose")}
        + connection(uri, &env) + QStringList{dump};
    const qint64 total = ours().tables.size();
    qint64 done = 0;
    const auto onLine = [&](const QString &line) {
        if (line.contains(QLatin1String("processing data for table")) && progress)
            progress(++done, total);
    };
    if (!runTool(QStringLiteral("pg_restore"), args, env, onLine, nullptr, error))
        return RestoreResult::Failed;
    // The archive carries no grants: the roles' grants and functions are made again, and the
    // users of an older backup get their roles.
    QStringList waiting;
    return DataFile::upgradeServer(uri, &waiting, error) ? RestoreResult::Done : RestoreResult::Failed;
}
} // namespace BakData
