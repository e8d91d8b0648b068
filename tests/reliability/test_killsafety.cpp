// Kill safety: a child process (this program run with --work or --restore) posts,
// deletes and backs up through the program's own data layer and says what it begins
// and what is done; the test kills it with SIGKILL at seeded random moments and checks
// the files after each kill. KORVEL_KILL_SEED and KORVEL_KILLS change the run.
#include "ADOClass.h"
#include "AppPaths.h"
#include "BakData.h"
#include "DataCheck.h"
#include "DataCon.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "Messages.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <csignal>
#include <cstdio>

namespace {
// Every row carries its number in two columns, the text long enough to spill over
// several pages: a row whose two halves disagree was half written.
QString textOf(qint64 n) { return QString::number(n).append(QLatin1Char(';')).repeated(700); }

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool startChild(int argc, char **argv, QApplication &)
{
    AppPaths::setAppDir(QString::fromLocal8Bit(argv[2]));
    Messages::setHandler([](const MessageRecord &m) {
        say("message " + m.text);
        return MsgAnswer::No;
    });
    DataFrmCon = new TDataFrmCon;
    Q_UNUSED(argc);
    return DataFrmCon->DataModuleCreate() && DataCheck::atStartup();
}

// Posts, deletes and backups in a seeded random order until killed.
int work(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!startChild(argc, argv, app))
        return 3;
    QRandomGenerator rnd(QString::fromLatin1(argv[3]).toUInt());
    QList<qint64> live;
    qint64 next = 1;
    {
        TADOClass q;
        q.Execute("SELECT Year FROM R_Item", "Search");
        for (q.Query->First(); !q.Query->Eof(); q.Query->Next()) {
            live << q.Query->AsInteger("Year");
            next = std::max(next, live.last() + 1);
        }
    }
    const QString bak = AppPaths::file("Backup/Data.Bak");
    say("ready");
    TADOClass q;
    for (;;) {
        const int op = int(rnd.bounded(10));
        if (op < 5 || live.size() < 3) {
            const qint64 n = next++;
            say(QStringLiteral("begin ins %1").arg(n));
            q.Execute("INSERT INTO R_Item (Year, YearText) VALUES (?, ?)", "Add", {n, textOf(n)});
            live << n;
        } else if (op < 8) {
            const qint64 old = live[int(rnd.bounded(live.size()))];
            const qint64 n = next++;
            say(QStringLiteral("begin upd %1 %2").arg(old).arg(n));
            q.Execute("SELECT * FROM R_Item WHERE Year=?", "Search", {old});
            q.Query->Edit();
            q.Query->SetField("Year", n);
            q.Query->SetField("YearText", textOf(n));
            q.Query->Post();
            live[live.indexOf(old)] = n;
        } else if (op < 9) {
            const qint64 old = live.takeAt(int(rnd.bounded(live.size())));
            say(QStringLiteral("begin del %1").arg(old));
            q.Execute("SELECT * FROM R_Item WHERE Year=?", "Search", {old});
            q.Query->Delete();
        } else {
            say(QStringLiteral("begin bak %1").arg(live.size()));
            QString error;
            if (!BakData::backupDatabase(DataFrmCon->ADOConData(), bak, {}, &error))
                say("message " + error);
        }
        say("done");
    }
}

// Restores the backup over and over until killed.
int restoreLoop(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!startChild(argc, argv, app))
        return 3;
    say("ready");
    for (;;) {
        QStringList others;
        QString error;
        if (BakData::restore(DataFrmCon->UseMark(), AppPaths::file("Backup/Data.Bak"), AppPaths::dataFile(), {},
                             &others, &error)
            != BakData::RestoreResult::Done)
            say("message " + error);
        say("done");
    }
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Peek {
    QSqlDatabase db;
    QString name = "peek-" + QString::number(QRandomGenerator::global()->generate64());
    explicit Peek(const QString &path)
    {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Peek()
    {
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(name);
    }
    QString integrity()
    {
        QSqlQuery q(db);
        return q.exec("PRAGMA integrity_check") && q.next() ? q.value(0).toString() : QString("no answer");
    }
    // The numbers of the rows; a row whose halves disagree is named in *bad.
    QList<qint64> years(QStringList *bad)
    {
        QList<qint64> out;
        QSqlQuery q(db);
        q.exec("SELECT Year, YearText FROM R_Item ORDER BY Year");
        while (q.next()) {
            out << q.value(0).toLongLong();
            if (q.value(1).toString() != textOf(out.last()))
                *bad << q.value(0).toString();
        }
        return out;
    }
};

// What the child said before it died: the lines that ended.
QStringList linesOf(QProcess &p)
{
    QByteArray all = p.readAllStandardOutput();
    const int end = all.lastIndexOf('\n');
    all.truncate(end < 0 ? 0 : end);
    return all.isEmpty() ? QStringList() : QString::fromUtf8(all).split('\n');
}

// Starts the child, waits for "ready", lets it run for a moment, kills it.
QStringList runAndKill(const QString &mode, const QString &dir, quint32 seed, int msAfterReady)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({mode, dir, QString::number(seed)});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    QByteArray seen;
    while (!seen.contains("ready\n")) {
        if (!p.waitForReadyRead(10000))
            break;
        seen += p.peek(1 << 20);
    }
    if (msAfterReady > 0)
        QThread::msleep(msAfterReady);
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
    return linesOf(p);
}
} // namespace

class TestKillSafety : public QObject {
    Q_OBJECT
private slots:
    void killAtRandomMoments();
};

void TestKillSafety::killAtRandomMoments()
{
    const quint32 seed = qEnvironmentVariableIsSet("KORVEL_KILL_SEED")
        ? qEnvironmentVariableIntValue("KORVEL_KILL_SEED")
        : 15;
    const int kills = qEnvironmentVariableIsSet("KORVEL_KILLS") ? qEnvironmentVariableIntValue("KORVEL_KILLS") : 100;
    QRandomGenerator rnd(seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath("Data");
    QDir(dir.path()).mkpath("Backup");
    const QString data = dir.path() + "/Data/Data.mdb";
    const QString bak = dir.path() + "/Backup/Data.Bak";
    QString error;
    QVERIFY2(DataFile::create(data, "$Mirtal$", "admin", "admin", &error), qPrintable(error));
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");

    QList<qint64> rows; // the rows the file holds now
    qint64 backupRows = -1;
    int confirmed = 0, inFlightDone = 0, restoresSeen = 0;
    const int workKills = kills * 7 / 10;
    for (int k = 0; k < kills; ++k) {
        const bool restoring = k >= workKills;
        if (restoring && k == workKills) {
            // The backup the restores bring back: the file as it is now.
            QFile::remove(bak);
            QVERIFY(QFile::copy(data, bak));
            backupRows = rows.size();
        }
        QByteArray before;
        if (restoring) {
            // Make the data file differ from the backup, so old and new can be told apart.
            Peek(data).db.exec(
                QStringLiteral("INSERT INTO R_Item (Year, YearText) VALUES (-%1, '%2')").arg(k).arg(textOf(-k)));
            before = readAll(data);
        }
        const QStringList lines = runAndKill(restoring ? "--restore" : "--work", dir.path(), rnd.generate(),
                                             int(rnd.bounded(restoring ? 60 : 250)));
        QVERIFY2(lines.value(0) == "ready", qPrintable(lines.join('|')));
        for (const QString &l : lines)
            QVERIFY2(!l.startsWith("message"), qPrintable(l));

        Peek peek(data);
        QCOMPARE(peek.integrity(), QString("ok"));
        QStringList bad;
        const QList<qint64> now = peek.years(&bad);
        QVERIFY2(bad.isEmpty(), qPrintable("half-written rows: " + bad.join(',')));
        if (restoring) {
            // Either the old file or the backup, whole, never a mix.
            const QByteArray after = readAll(data);
            QVERIFY(after == before || after == readAll(bak));
            // A restore the child called done has put the backup in place.
            QVERIFY2(!lines.contains("done") || after != before,
                     qPrintable(QStringLiteral("kill %1: a restore was done, the file is as before").arg(k)));
            restoresSeen += after != before;
            rows = now;
            continue;
        }
        // Replay what the child finished; what it began last may or may not have happened.
        QList<qint64> expect = rows;
        QList<qint64> alt;
        qint64 altBackup = -1;
        bool open = false;
        for (const QString &l : lines.mid(1)) {
            const QStringList w = l.split(' ');
            if (w[0] == "done") {
                expect = alt;
                if (altBackup >= 0)
                    backupRows = altBackup;
                altBackup = -1;
                open = false;
                ++confirmed;
                continue;
            }
            open = true;
            alt = expect;
            if (w[1] == "ins")
                alt << w[2].toLongLong();
            else if (w[1] == "upd")
                alt[alt.indexOf(w[2].toLongLong())] = w[3].toLongLong();
            else if (w[1] == "del")
                alt.removeOne(w[2].toLongLong());
            else if (w[1] == "bak")
                altBackup = w[2].toLongLong();
        }
        std::sort(expect.begin(), expect.end());
        std::sort(alt.begin(), alt.end());
        const bool asBefore = now == expect;
        QVERIFY2(asBefore || (open && now == alt),
                 qPrintable(QStringLiteral("kill %1: the file holds %2 rows, %3 were confirmed")
                                .arg(k)
                                .arg(now.size())
                                .arg(expect.size())));
        inFlightDone += !asBefore;
        rows = now;
        // The backup: whole, and the previous one or the new one.
        if (QFile::exists(bak)) {
            QCOMPARE(DataFile::verifyFile(bak, "$Mirtal$"), QString());
            Peek b(bak);
            qint64 held = -1;
            {
                QSqlQuery c(b.db);
                if (c.exec("SELECT count(*) FROM R_Item") && c.next())
                    held = c.value(0).toLongLong();
            }
            QVERIFY2(held == backupRows || (open && held == altBackup),
                     qPrintable(QStringLiteral("backup holds %1 rows, expected %2").arg(held).arg(backupRows)));
            backupRows = held;
        }
    }
    // The figures of the run, for the record.
    qInfo("kills survived: %d (%d during work, %d during restore); operations confirmed: %d; "
          "operations under way at the kill that had finished: %d; restores that had replaced the file: %d; "
          "rows in the file at the end: %lld; seed %u",
          kills, workKills, kills - workKills, confirmed, inFlightDone, restoresSeen, qint64(rows.size()), seed);
    QVERIFY(confirmed > workKills); // the children did real work between kills
    QVERIFY2(restoresSeen > 0, "no restore replaced the file: the kills during restore tested nothing");
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--work") == 0)
        return work(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--restore") == 0)
        return restoreLoop(argc, argv);
    QApplication app(argc, argv);
    TestKillSafety t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_killsafety.moc"
