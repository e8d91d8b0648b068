// Backup and restore in server mode: pg_dump into Backup/Data.dump, a restore that reads
// only the archive's rows (checked value by value) and writes them in one transaction, the
// checks on the archive, and a server left as it was by any failure.
#include "AppPaths.h"
#include "AutoBackup.h"
#include "BackupCrypt.h"
#include "BackupPass.h"
#include "BackupTestParts.h"
#include "BakData.h"
#include "DataFile.h"
#include "Database.h"
#include "Generations.h"
#include "MessageRecorder.h"
#include "PgTest.h"
#include "Rights.h"
#include "Schema.h"
#include "ServerRestore.h"
#include "ServerRoles.h"
#include "TestConnection.h"
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QtTest>

namespace {
// Runs server-mode backup and restore end to end against real PostgreSQL databases made for each
// test, and judges the results by comparing whole-table fingerprints taken before and after. The
// helpers build small data sets, write pg_dump archives outside the program, and build pg_restore
// data-only text so that ServerRestore::parse can be fed hand-made COPY blocks. All slots share
// the one data set in m_uri that initTestCase creates; it also points the app directory at a
// temporary home and KORVEL_DATABASE at the server. The slots run in declaration order and change
// that data set, so a slot that restores mostly writes or removes Backup/Data.dump itself first.
const QString kFailed = "恢复失败！";

// Every row of every table, as one text per table: equal texts, equal data.
QStringList snapshot(TestConnection &s)
{
    // Each entry is the table's name, its row count and an md5 of its rows' texts sorted, so row
    // order never matters; coalesce is needed because string_agg over no rows gives null, which
    // would make the whole entry null.
    QStringList out;
    // Only these nine tables are fingerprinted; a change to any other table, such as B_Outcome,
    // leaves the snapshot equal.
    for (const char *t :
         {"i_dbinfo", "i_sysuser", "e_xmjl", "r_item", "r_reflist", "b_item", "b_bidlist", "r_report", "b_report"})
        out << QString::fromLatin1(t) + QLatin1Char(' ')
                + s.scalar(QStringLiteral("SELECT count(*) || ' ' || md5(coalesce(string_agg(x::text, '|' ORDER BY"
                                          " x::text), '')) FROM %1 x")
                               .arg(QLatin1String(t)))
                      .toString();
    return out;
}

// A new data set on the server with a few rows.
QString newDataSet()
{
    // Each call gives a database of its own, so archives made from it never share rows with m_uri.
    const QString uri = PgTest::freshDatabase();
    QString error;
    // A failed creation is only warned about; the inserts below then fail against a database
    // without the tables.
    if (!DataFile::createServer(uri, QStringLiteral("admin"), QStringLiteral("admin"), &error))
        qWarning() << error;
    TestConnection s(uri);
    // Exactly two managers, so after a restore of this data the next key handed out is 3.
    s.run("INSERT INTO E_XMJL (Name) VALUES ('项目经理甲'), ('项目经理乙')");
    // The one R_Item row that the R_RefList rows below point to with ItemID 1.
    s.run("INSERT INTO R_Item (Year, YearText, CorpName) VALUES (2024, '2024年', '华东建设')");
    // The leap day tests date reading, and CountCost 1234.56 is the value that a later CHECK
    // (CountCost < 1000) refuses; later tests expect these two rows back, counted as 2.
    s.run("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, DateStart, CountCost, BlankOut)"
          " VALUES (1, 1, '青山水库', '2024-02-29', 1234.56, 0), (1, 2, '市政道路', '2024-03-01', 0.1, 1)");
    return uri;
}

// pg_dump of uri straight into file, as someone else's tool would make it.
void dumpByHand(const QString &uri, const QString &file)
{
    // The password is taken out of the URL and passed in PGPASSWORD, so it never shows on
    // pg_dump's command line.
    QUrl url(uri);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", url.password());
    url.setPassword({});
    QProcess p;
    p.setProcessEnvironment(env);
    // The custom format is the one pg_restore reads, the same kind of archive the program itself
    // makes.
    p.start("pg_dump", {"--format=custom", "--file=" + file, "--dbname=" + url.toString()});
    // pg_dump gets up to a minute; stderr becomes the failure message when it exits non-zero.
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// pg_restore's data-only text of a data set: every table of ours empty but for the format
// row, with block in place of its table's (added when the table is not ours); a block that
// is only a table's name leaves that table out.
QByteArray copyScript(const QByteArray &block)
{
    // The header imitates the start of pg_restore's text output; the data-only parse has to pass
    // over these SET and SELECT lines.
    QByteArray out = "--\n-- PostgreSQL database dump\n--\nSET client_encoding = 'UTF8';\n"
                     "SELECT pg_catalog.set_config('search_path', '', false);\n";
    // "COPY public." is 12 bytes long, so the name runs from byte 12 to the next space: "COPY
    // public.e_xmjl (id, name) ..." gives "e_xmjl". Any other block, such as "e_jsb" or "COPY
    // office.e_xmjl ...", is taken whole as a name.
    const bool isCopy = block.startsWith("COPY public.");
    const QByteArray table = isCopy ? block.mid(12, block.indexOf(' ', 12) - 12) : block;
    bool placed = false;
    // Tables are written in Schema::tables() order with lowercased names, as the server would
    // print them.
    for (const Schema::Table &t : Schema::tables()) {
        const QByteArray name = QString(t.name).toLower().toUtf8();
        // The matching table gets the block instead of its empty default; a bare name adds
        // nothing, so that table is missing from the script.
        if (name == table) {
            out += isCopy ? block : QByteArray();
            placed = true;
            continue;
        }
        QStringList columns;
        for (const Schema::Column &c : t.columns)
            columns << QString(c.name).toLower();
        // Columns are listed in schema order, so a default block always matches the schema
        // exactly.
        out += "\nCOPY public." + name + " (" + columns.join(", ").toUtf8() + ") FROM stdin;\n";
        // The format row carries the current FormatVersion, so the script is refused only for what
        // the test block itself brings.
        if (t.name == Schema::I_DbInfo.table)
            out += "Format\t" + QByteArray::number(Schema::FormatVersion) + '\n';
        out += "\\.\n";
    }
    // A block that matched no table of ours, for example "COPY public.accounts ..." or a table of
    // another schema, is appended after all of ours.
    if (!placed)
        out += block;
    // The setval line is in every script, including those expected to be read, so parse has to
    // accept it as a statement outside the rows.
    return out + "\nSELECT pg_catalog.setval('public.e_xmjl_id_seq', 99, true);\n";
}

// A block of one B_BidList row: null but for the given columns.
QByteArray bidBlock(const QHash<QString, QByteArray> &values)
{
    // Walks every table but keeps only B_BidList's columns; values are looked up by lowercased
    // column name, and any not given becomes \N, COPY's null.
    QStringList columns;
    QList<QByteArray> row;
    for (const Schema::Table &t : Schema::tables())
        for (const Schema::Column &c : t.columns)
            if (t.name == Schema::B_BidList.table) {
                columns << QString(c.name).toLower();
                row << values.value(columns.last(), "\\N");
            }
    return "COPY public.b_bidlist (" + columns.join(", ").toUtf8() + ") FROM stdin;\n" + row.join('\t') + "\n\\.\n";
}

// Quotes text as an SQL string literal for the statements built in this file.
QString literal(const QString &text) { return ServerRoles::quoteLiteral(text); }
} // namespace

// Each private slot is a test case that QtTest runs in the order declared, on the state left by
// the slots before it.
class TestBackupServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The shared data set, created once in initTestCase; its URI includes the password.
    QString m_uri;

    // Where the program keeps its server backup; initTestCase checks that it lies under m_home.
    QString dump() { return BakData::serverBackupFile(); }

private slots:
    // The app directory has to be set before any path is derived, and KORVEL_DATABASE before
    // Database::isServer is asked, or the program would not be in server mode.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppPaths::setAppDir(m_home.path());
        m_uri = newDataSet();
        qputenv("KORVEL_DATABASE", m_uri.toUtf8());
        QVERIFY(Database::isServer());
        QCOMPARE(dump(), m_home.filePath("Backup/Data.dump"));
    }

    void backupThenRestoreBringsBackADeletedRow()
    {
        TestConnection s(m_uri);
        // Taken before the backup, so a restore must bring back exactly this state.
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        press({"BtnBakup"});
        QCOMPARE(rec.texts(), QStringList{"备份成功！"});
        QVERIFY(QFileInfo(dump()).size() > 0);
        // Once a backup succeeds, nothing may be left under the temporary name BakData::tempBeside
        // gives for the dump.
        QVERIFY(!QFile::exists(BakData::tempBeside(dump())));
        // An empty reason from checkServerDump means the archive is accepted.
        QCOMPARE(BakData::checkServerDump(dump()), QString());

        // One deleted row and one added row make the restore's effect visible in the snapshot.
        QVERIFY(s.run("DELETE FROM R_RefList WHERE RefNumber=1"));
        QVERIFY(s.run("INSERT INTO E_XMJL (Name) VALUES ('备份后')"));
        QVERIFY(snapshot(s) != before);
        // Yes is the answer given to the confirming question (kQuestion) that the restore asks
        // first.
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        // The recorder keeps every text shown since it was made, so the backup's message comes
        // first.
        QCOMPARE(rec.texts(), (QStringList{"备份成功！", kQuestion, "恢复成功，软件将重新启动！"}));
        // A successful restore asks for exactly one restart.
        QCOMPARE(restart.count, 1);
        QCOMPARE(snapshot(s), before);
        QCOMPARE(s.scalar("SELECT ProjectName FROM R_RefList WHERE RefNumber=1").toString(),
                 QStringLiteral("青山水库"));
        // The keys go on after the restored rows.
        QCOMPARE(s.scalar("INSERT INTO E_XMJL (Name) VALUES ('新') RETURNING ID").toInt(), 3);
        QVERIFY(s.run("DELETE FROM E_XMJL WHERE ID=3"));
    }

    void progressFollowsTheTables()
    {
        QList<qint64> seen;
        qint64 total = 0;
        // Keeps every reported step and the last total, so the final step can be compared with the
        // total.
        const auto progress = [&](qint64 done, qint64 all) {
            seen << done;
            total = all;
        };
        const QString file = m_home.filePath("progress.dump");
        QString error;
        QStringList others;
        QVERIFY2(BakData::backupServer(m_uri, file, progress, &error), qPrintable(error));
        QCOMPARE(total, 20); // one step per table
        QCOMPARE(seen.last(), total);
        seen.clear();
        // The restore reports its progress through the same kind of callback and must also end at
        // its total.
        QCOMPARE(BakData::restoreServer(m_uri, file, progress, &others, &error), BakData::RestoreResult::Done);
        QCOMPARE(seen.last(), total);
    }

    void whatIsNotOurDumpIsRefused_data()
    {
        // Each row gives how the archive is made and a piece the refusal reason must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        // An archive header followed by filler: it starts like a custom archive, but pg_restore
        // cannot read it.
        QTest::newRow("bytes") << "bytes"
                               << "pg_restore failed";
        // A data file of the non-server kind, put where the server dump is expected.
        QTest::newRow("a data file") << "file"
                                     << "pg_restore failed";
        QTest::newRow("another program's database")
            << "foreign"
            << "not a backup of this program: it holds rows of a table accounts";
        QTest::newRow("ours with a table more") << "extra"
                                                << "not a backup of this program: it holds rows of a table intruder";
        QTest::newRow("another format") << "format"
                                        << "another version";
    }
    void whatIsNotOurDumpIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QDir().mkpath(m_home.filePath("Backup"));
        // Any dump from an earlier slot is removed, so only the file made below is checked.
        QFile::remove(dump());
        if (kind == "bytes") {
            QFile f(dump());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 4000 filler bytes follow the header.
            f.write(QByteArray("PGDMP") + QByteArray(4000, '\x5a'));
        } else if (kind == "file") {
            QString error;
            QVERIFY(DataFile::create(dump(), "$Mirtal$", "admin", "admin", &error));
        } else {
            // The foreign case starts from a bare database; extra and format start from a full
            // data set of this program.
            const QString other = kind == "foreign" ? PgTest::freshDatabase() : newDataSet();
            TestConnection o(other);
            if (kind == "foreign")
                QVERIFY(o.run("CREATE TABLE accounts (id int, owner text)"));
            else if (kind == "extra")
                QVERIFY(o.run("CREATE TABLE intruder (x int)"));
            else
                QVERIFY(o.run("UPDATE I_DbInfo SET Value='99' WHERE Name='Format'"));
            // The archive is written by pg_dump directly, so the program's own checks at backup
            // time play no part in it.
            dumpByHand(other, dump());
            // Our own backup of such a database says so at once, and keeps no file.
            QString error;
            QVERIFY(!BakData::backupServer(other, m_home.filePath("refused.dump"), {}, &error));
            QVERIFY2(error.contains(why), qPrintable(error));
            QVERIFY(!QFile::exists(m_home.filePath("refused.dump")));
            QVERIFY(!QFile::exists(BakData::tempBeside(m_home.filePath("refused.dump"))));
        }
        QString error;
        // The same reason must come both from checking the file and from the failed restore below.
        const QString reason = BakData::checkServerDump(dump());
        QVERIFY2(reason.contains(why), qPrintable(reason));

        TestConnection s(m_uri);
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        // The question is answered Yes, so the refusal comes from the archive and not from the
        // user.
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        // The message says why under its first line.
        QCOMPARE(rec.texts(), (QStringList{kQuestion, kFailed + '\n' + reason}));
        QVERIFY(rec.last().icon == MsgIcon::Error);
        // A refused restore asks for no restart and leaves every table as it was.
        QCOMPARE(restart.count, 0);
        QCOMPARE(snapshot(s), before);
    }

    void aRestoreFailingHalfwayLeavesTheServerAsItWas()
    {
        QString error;
        // A good archive of the current data, made before the changes below.
        QVERIFY2(BakData::backupServer(m_uri, dump(), {}, &error), qPrintable(error));
        TestConnection s(m_uri);
        QVERIFY(s.run("DELETE FROM R_RefList WHERE RefNumber=1"));
        QVERIFY(s.run("INSERT INTO E_XMJL (Name) VALUES ('备份后')"));
        // A rule of the office's own refuses a letter of the backup, after the tables before
        // the letters were already emptied and filled.
        QVERIFY(s.run("ALTER TABLE R_RefList ADD CONSTRAINT office_cap CHECK (CountCost < 1000)"));
        // Taken after the constraint is added, so it is the state the failed restore must leave.
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        // Only the question and the failure are shown.
        QCOMPARE(rec.texts().size(), 2);
        // The message names the table and rows, and the server's own words.
        const QString said = rec.texts().last();
        // The two R_RefList rows are named as a range, and the constraint's name comes from the
        // server's error text.
        QVERIFY2(said.startsWith(kFailed + '\n') && said.contains("R_RefList, rows 1 to 2")
                     && said.contains("office_cap"),
                 qPrintable(said));
        QCOMPARE(restart.count, 0);
        QCOMPARE(snapshot(s), before);
        // With the constraint dropped, the same archive restores, showing the archive itself was
        // sound and putting the data back for later slots.
        QVERIFY(s.run("ALTER TABLE R_RefList DROP CONSTRAINT office_cap"));
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Done);
        // Both archived rows are back and the row added after the backup is gone.
        QCOMPARE(s.scalar("SELECT count(*) FROM R_RefList").toInt(), 2);
        QCOMPARE(s.scalar("SELECT count(*) FROM E_XMJL WHERE Name='备份后'").toInt(), 0);
    }

    void anotherPcAtWorkStopsTheRestore()
    {
        QString error;
        QVERIFY2(BakData::backupServer(m_uri, dump(), {}, &error), qPrintable(error));
        TestConnection s(m_uri);
        QVERIFY(s.run("INSERT INTO E_XMJL (Name) VALUES ('另一台电脑上的')"));
        const QStringList before = snapshot(s);
        {
            // The program on another PC: connected under its own process's name.
            TestConnection other(m_uri + "?application_name=korvel/4242");
            QCOMPARE(other.scalar("SELECT current_setting('application_name')").toString(), QString("korvel/4242"));
            MessageRecorder rec;
            RestartCounter restart;
            rec.answer(MsgAnswer::Yes);
            press({"BtnRenew"});
            // The restore is refused before anything is written, and the message names the other
            // connection's user and host.
            QCOMPARE(rec.texts(),
                     (QStringList{kQuestion,
                                  QStringLiteral("数据文件正被另一个运行中的本程序使用（%1@127.0.0.1），"
                                                 "无法恢复。请先关闭它，再进行恢复。")
                                      .arg(QUrl(m_uri).userName())}));
            QCOMPARE(restart.count, 0);
            QCOMPARE(snapshot(s), before);
        }
        // Once that connection has closed, a direct restore goes through and lists no other
        // sessions.
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Done);
        QVERIFY(others.isEmpty());
        QCOMPARE(s.scalar("SELECT count(*) FROM E_XMJL WHERE Name='另一台电脑上的'").toInt(), 0);
    }

    void restoreWithoutABackupFile()
    {
        // With no dump on disk, the restore stops with a message right after the question.
        QFile::remove(dump());
        MessageRecorder rec;
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        QCOMPARE(rec.texts(), (QStringList{kQuestion, "备份文件不存在，无法进行恢复?"}));
    }

    void thePasswordTravelsInTheEnvironmentOnly_data()
    {
        // The password is either in the URL's user part or moved into the query string.
        QTest::addColumn<QString>("where");
        QTest::newRow("in the user part") << "user";
        QTest::newRow("in the query") << "query";
    }
    void thePasswordTravelsInTheEnvironmentOnly()
    {
        QFETCH(QString, where);
        // The test only makes sense if the password can be recognised in the arguments; at least 8
        // characters makes a chance match unlikely.
        const QString password = QUrl(m_uri).password();
        QVERIFY(password.size() >= 8);
        QUrl url(m_uri);
        if (where == "query") {
            url.setPassword({});
            // Percent-encoded in the query next to sslmode, the form most likely to leak into a
            // command line if the query were passed on as given.
            url.setQuery("sslmode=prefer&password=" + QString::fromLatin1(QUrl::toPercentEncoding(password)));
        }
        // A pg_dump of our own first on PATH notes what it was given.
        QTemporaryDir bin;
        // The fake pg_dump writes its arguments one per line to pg_dump.args and its PGPASSWORD to
        // pg_dump.pw, prints an error and exits with 1.
        const QString script = bin.filePath("pg_dump");
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '%s' \"$PGPASSWORD\" > \"$0.pw\"\n"
                    "echo 'pg_dump: error: stopped here' >&2\nexit 1\n");
        }
        // The script has to be executable, or the real pg_dump further down PATH would run.
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Placed first on PATH so the fake is found; PATH is put back straight after the call,
        // before any check could end the slot early.
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        QString error;
        const bool ok = BakData::backupServer(url.toString(), m_home.filePath("spy.dump"), {}, &error);
        qputenv("PATH", path);
        QVERIFY(!ok);
        // pg_dump's stderr is passed on in the error.
        QVERIFY2(error.contains("stopped here"), qPrintable(error));
        const QString args = QString::fromUtf8(readAll(script + ".args"));
        // The database is still given as a URI, but with no password in it.
        QVERIFY2(args.contains("--dbname=postgresql://") && !args.contains(password), qPrintable(args));
        if (where == "query")
            QVERIFY2(args.contains("?sslmode=prefer\n") && !args.contains("password="), qPrintable(args));
        // The password reached pg_dump whole, through the environment.
        QCOMPARE(QString::fromUtf8(readAll(script + ".pw")), password);
        // A failed backup leaves neither the target nor its temporary file.
        QVERIFY(!QFile::exists(m_home.filePath("spy.dump")));
        QVERIFY(!QFile::exists(BakData::tempBeside(m_home.filePath("spy.dump"))));
    }

    // The rows of pg_restore's text are read strictly, value by value; nothing else of it is.
    void copyTextIsReadStrictly_data()
    {
        // The block stands in for its table's rows in copyScript's text.
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("error"); // empty: read; else the parts of the reason, split by '|'
        QTest::addColumn<QVariant>("name"); // E_XMJL's first Name, when read
        // Header reused by the rows that only change the data lines.
        const QByteArray names = "COPY public.e_xmjl (id, name) FROM stdin;\n";
        // Each COPY escape is decoded: \101 is octal and \x42 hex, giving "AB", while "\." and the
        // unknown "\q" keep only the character after the backslash.
        QTest::newRow("escapes") << names + "1\tA\\tB\\nC\\\\D\\bE\\fF\\vG\\rH\\101\\x42\\.\\q\n\\.\n"
                                 << "" << QVariant(QString("A\tB\nC\\D\bE\fF\vG\rHAB.q"));
        // \N is a null, read as an invalid QVariant.
        QTest::newRow("null") << names + "1\t\\N\n\\.\n"
                              << "" << QVariant();
        // Values are matched to columns by the names in the header, not by position.
        QTest::newRow("columns in the archive's order")
            << QByteArray("COPY public.e_xmjl (name, id) FROM stdin;\n项目经理\t1\n\\.\n") << ""
            << QVariant(QString("项目经理"));
        // The reason lists the expected columns, then the ones the archive has.
        QTest::newRow("a column missing") << QByteArray("COPY public.e_xmjl (id) FROM stdin;\n1\n\\.\n")
                                          << "the columns of E_XMJL are id, not id, name" << QVariant();
        QTest::newRow("a column of another name")
            << QByteArray("COPY public.e_xmjl (id, nom) FROM stdin;\n\\.\n") << "the columns of E_XMJL" << QVariant();
        QTest::newRow("a column twice") << QByteArray("COPY public.e_xmjl (id, id) FROM stdin;\n\\.\n")
                                        << "the columns of E_XMJL" << QVariant();
        QTest::newRow("a table not ours") << QByteArray("COPY public.accounts (id, owner) FROM stdin;\n\\.\n")
                                          << "it holds rows of a table accounts" << QVariant();
        // Anything after FROM stdin; on the header makes the whole line a statement that is
        // refused, quoted in full.
        QTest::newRow("text after FROM stdin")
            << QByteArray("COPY public.e_xmjl (id, name) FROM stdin; SELECT grab();\n\\.\n")
            << "it holds the statement COPY public.e_xmjl (id, name) FROM stdin; SELECT grab();" << QVariant();
        // Only the public schema is read as rows; any other COPY counts as a statement.
        QTest::newRow("a table of another schema")
            << QByteArray("COPY office.e_xmjl (id, name) FROM stdin;\n\\.\n") << "it holds the statement" << QVariant();
        QTest::newRow("a table twice") << names + "\\.\n" + names + "\\.\n"
                                       << "it holds the rows of E_XMJL twice" << QVariant();
        // A bare name makes copyScript leave that table out entirely.
        QTest::newRow("a table left out") << QByteArray("e_jsb") << "it lacks the rows of E_JSB" << QVariant();
        QTest::newRow("too many values") << names + "1\ta\tb\n\\.\n"
                                         << "E_XMJL, row 1: 3 values for 2 columns" << QVariant();
        // \000 decodes to a NUL, which the reason shows as \x00.
        QTest::newRow("a NUL") << names + "1\tok\n2\ta\\000b\n\\.\n"
                               << "E_XMJL, row 2, column Name: 'a\\x00b' holds a NUL character" << QVariant();
        // The reason quotes the raw byte 0xff, so it is checked in two parts around it, split at
        // '|'.
        QTest::newRow("not UTF-8") << names + "1\ta\\xffb\n\\.\n"
                                   << "E_XMJL, row 1, column Name: 'a|' is not UTF-8 text" << QVariant();
        QTest::newRow("a lone backslash") << names + "1\ta\\\n\\.\n"
                                          << "column Name: 'a' ends in \\" << QVariant();
        QTest::newRow("bad integer") << QByteArray(
            "COPY public.r_item (itemid, year, yeartext, corpname) FROM stdin;\n1\t20x4\t\\N\t\\N\n\\.\n")
                                     << "R_Item, row 1, column Year: '20x4' is not an integer" << QVariant();
        // 2147483648 is one more than the largest 32-bit integer, so it is refused as out of the
        // column's range.
        QTest::newRow("integer beyond the column")
            << QByteArray("COPY public.r_item (itemid, year, yeartext, corpname) FROM stdin;\n2147483648\t1\t\\N\t\\N\n"
                          "\\.\n")
            << "R_Item, row 1, column ItemID: '2147483648' is not an integer" << QVariant();
        // February 30 does not exist.
        QTest::newRow("bad date") << bidBlock({{"id", "1"}, {"biddate", "2024-02-30"}})
                                  << "B_BidList, row 1, column BidDate: '2024-02-30' is not a date" << QVariant();
        // A date column takes a date alone, with no time of day.
        QTest::newRow("date with a time") << bidBlock({{"id", "1"}, {"biddate", "2024-02-29 10:00"}})
                                          << "column BidDate: '2024-02-29 10:00' is not a date" << QVariant();
        // Yes/no columns take only PostgreSQL's t and f.
        QTest::newRow("bad yes/no") << bidBlock({{"id", "1"}, {"bidaffirm", "1"}})
                                    << "column BidAffirm: '1' is not t or f" << QVariant();
        QTest::newRow("bad amount") << bidBlock({{"id", "1"}, {"gccost", "1,5"}})
                                    << "column GcCost: '1,5' is not a number" << QVariant();
        // Values in the server's own text forms are accepted: an exponent, -Infinity, an escaped
        // tab and a negative count.
        QTest::newRow("the server's values") << bidBlock({{"id", "7"},
                                                          {"biddate", "2024-02-29"},
                                                          {"bidaffirm", "t"},
                                                          {"gccost", "-1.5e-05"},
                                                          {"tbf", "-Infinity"},
                                                          {"projectname", "水厂\\t二期"},
                                                          {"countdown", "-3"}})
                                             << "" << QVariant();
        // A format number lower than the current one is accepted.
        QTest::newRow("an older format") << QByteArray(
            "COPY public.i_dbinfo (name, value) FROM stdin;\nFormat\t1\n\\.\n")
                                         << "" << QVariant();
        QTest::newRow("a newer format") << QByteArray(
            "COPY public.i_dbinfo (name, value) FROM stdin;\nFormat\t99\n\\.\n")
                                        << "the backup holds data of another version of this program" << QVariant();
        // Without a format row the version is unknown, and the archive is refused.
        QTest::newRow("no format") << QByteArray("COPY public.i_dbinfo (name, value) FROM stdin;\n\\.\n")
                                   << "another version" << QVariant();
    }
    void copyTextIsReadStrictly()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, error);
        QFETCH(QVariant, name);
        QList<ServerRestore::TableRows> tables;
        // parse returns an empty reason on success and fills tables with one entry per schema
        // table.
        const QString why = ServerRestore::parse(copyScript(block), &tables);
        // Success and failure must agree with the row's expectation before any parts are compared.
        QVERIFY2(error.isEmpty() == why.isEmpty(), qPrintable(why));
        for (const QString &part : error.split('|', Qt::SkipEmptyParts))
            QVERIFY2(why.contains(part), qPrintable(why));
        if (!error.isEmpty())
            return;
        // Tables the block did not mention are still present, with no rows.
        QCOMPARE(tables.size(), Schema::tables().size());
        // columns maps archive positions to schema column indexes; indexOf(1) finds where Name
        // sits in the archive's order, so for "name, id" it is position 0 of row 0.
        for (const ServerRestore::TableRows &t : tables)
            if (t.table->name == Schema::E_XMJL.table && block.startsWith("COPY public.e_xmjl"))
                QCOMPARE(t.rows.value(0).value(int(t.columns.indexOf(1))), name);
    }

    // An archive whose database carried code, aimed at the database it would be restored
    // into: a function that gives a clerk a right, changes a price and runs a command on the
    // server, called by a check on the rows and by a trigger on the users. The restore brings
    // the rows back and runs none of it; the tables keep their grants, so the clerk still
    // works, with no right more.
    void nothingOfTheArchiveRuns()
    {
        // The database's name is the URI path without its leading slash.
        const QString live = QUrl(m_uri).path().mid(1);
        // A fresh clerk name on each run, so server roles left from an earlier run never clash.
        const QString clerk = "clerk" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString backupRight = ServerRoles::groupRole(live, Right::Backup);
        TestConnection s(m_uri);
        QString error;
        // The clerk holds only the letter-viewing right.
        QVERIFY2(ServerRoles::addUser(s.db, clerk, "pw", {Right::LetterView}, &error), qPrintable(error));
        // The file the archive's command would create if it ever ran.
        const QString marker = m_home.filePath("ran");
        const QString other = newDataSet();
        {
            TestConnection o(other);
            QVERIFY(o.run("INSERT INTO B_BidList (ItemID, ProjectName, GcCost) VALUES (1, '水厂', 100)"));
            // The function acts only in the live database, so creating the check and trigger in
            // the other database below does nothing there.
            QVERIFY(o.run(QStringLiteral("CREATE FUNCTION grab(x integer) RETURNS integer LANGUAGE plpgsql AS $f$ BEGIN"
                                         " IF current_database() = %1 THEN"
                                         "  EXECUTE 'GRANT ' || quote_ident(%2) || ' TO ' || quote_ident(%3);"
                                         "  UPDATE public.b_bidlist SET gccost = 999;"
                                         "  EXECUTE 'COPY (SELECT 1) TO PROGRAM ' || quote_literal('touch ' || %4);"
                                         " END IF; RETURN x; END $f$")
                              .arg(literal(live), literal(backupRight), literal(clerk), literal(marker))));
            // If constraints were restored with the rows, this check would run grab once for each
            // R_Item row.
            QVERIFY(o.run("ALTER TABLE r_item ADD CONSTRAINT grab_check CHECK (grab(itemid) > 0)"));
            QVERIFY(o.run("CREATE FUNCTION grab_users() RETURNS trigger LANGUAGE plpgsql AS"
                          " $f$ BEGIN PERFORM grab(1); RETURN NULL; END $f$"));
            // Any statement on the users' table would run grab through this trigger.
            QVERIFY(o.run("CREATE TRIGGER grab_users AFTER INSERT OR UPDATE OR DELETE ON i_sysuser"
                          " FOR EACH STATEMENT EXECUTE FUNCTION grab_users()"));
        }
        // The archive carries the function, the check and the trigger along with the rows.
        dumpByHand(other, dump());
        MessageRecorder rec;
        RestartCounter restart;
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        // The restore succeeds in spite of the code in the archive.
        QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复成功，软件将重新启动！"}));
        QCOMPARE(restart.count, 1);
        // The archive's rows, and nothing it would have run.
        QCOMPARE(s.scalar("SELECT GcCost FROM B_BidList WHERE ProjectName='水厂'").toDouble(), 100.0);
        QCOMPARE(s.scalar("SELECT count(*) FROM R_Item").toInt(), 1);
        // No command ran on the server.
        QVERIFY(!QFile::exists(marker));
        // The clerk did not gain the backup right's role.
        QCOMPARE(
            s.scalar(QStringLiteral("SELECT pg_has_role(%1, %2, 'MEMBER')").arg(literal(clerk), literal(backupRight)))
                .toBool(),
            false);
        // None of the archive's function, trigger or check exists in the live database.
        QCOMPARE(s.scalar("SELECT count(*) FROM pg_proc WHERE proname LIKE 'grab%'").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM pg_trigger WHERE tgname = 'grab_users'").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM pg_constraint WHERE conname = 'grab_check'").toInt(), 0);
        // The users stay as they were: the archive knew no clerk.
        QCOMPARE(s.scalar(QStringLiteral("SELECT count(*) FROM I_SysUser WHERE Name = %1").arg(literal(clerk))).toInt(),
                 1);
        // The clerk can still sign in and read the restored rows, but cannot write to B_BidList.
        TestConnection asClerk(PgTest::withUser(m_uri, clerk, "pw"));
        QCOMPARE(asClerk.scalar("SELECT count(*) FROM R_RefList").toInt(), 2);
        QCOMPARE(asClerk.scalar("SELECT has_table_privilege('B_BidList', 'UPDATE')").toBool(), false);
    }

    // Rows of an older format come into the tables as they are: the format row keeps telling
    // their layout, and the database stays usable at once.
    void aBackupOfAnOlderFormatRestores()
    {
        const QString other = newDataSet();
        {
            TestConnection o(other);
            // The archive says it is of the oldest format the program knows.
            QVERIFY(
                o.run(QStringLiteral("UPDATE I_DbInfo SET Value='%1' WHERE Name='Format'").arg(Schema::OldestFormat)));
            QVERIFY(o.run("INSERT INTO E_XMJL (Name) VALUES ('旧版本的')"));
            // Tables the older format did not have are not in its dump at all.
            for (const Schema::Table &t : Schema::tables())
                if (t.since > Schema::OldestFormat)
                    QVERIFY(o.run(QStringLiteral("DROP TABLE %1").arg(t.name)));
        }
        {
            TestConnection s(m_uri); // rows of the newer tables belong to the data being replaced
            // These rows of newer tables must be gone after the restore even though the archive
            // holds none of them.
            QVERIFY(s.run("INSERT INTO B_Outcome (BidID, Outcome) VALUES (1, '中标')"));
            QVERIFY(s.run("INSERT INTO B_Bond (BidID, Amount) VALUES (1, 100)"));
        }
        dumpByHand(other, dump());
        // An older format passes the archive check.
        QCOMPARE(BakData::checkServerDump(dump()), QString());
        QString error;
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Done);
        TestConnection s(m_uri);
        // After the restore the format row reads the current FormatVersion.
        QCOMPARE(s.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(), Schema::FormatVersion);
        QCOMPARE(s.scalar("SELECT count(*) FROM E_XMJL WHERE Name='旧版本的'").toInt(), 1);
        QCOMPARE(s.scalar("SELECT count(*) FROM R_RefList").toInt(), 2);
        // Tables missing from the archive are emptied, not left with the replaced data's rows.
        QCOMPARE(s.scalar("SELECT count(*) FROM B_Outcome").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM B_Bond").toInt(), 0);
    }

    void aMissingPgDumpIsSaidPlainly()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH names only an empty folder, so no PostgreSQL client can be found.
        qputenv("PATH", empty.path().toUtf8());
        QCOMPARE(BakData::missingServerTool(), QStringLiteral("pg_dump"));
        MessageRecorder rec;
        rec.answer(MsgAnswer::Yes);
        // Both a backup and a restore are tried while the tools are missing.
        press({"BtnBakup", "BtnRenew"});
        // PATH is restored before any comparison could end the slot early.
        qputenv("PATH", path);
        const QString advice =
            "\n未找到 PostgreSQL 客户端程序 pg_dump：服务器模式的备份与恢复需要它，请安装 postgresql-client-15。";
        // Both failures append the same advice, naming the missing tool and the package to
        // install.
        QCOMPARE(rec.texts(), (QStringList{"备份失败！" + advice, kQuestion, kFailed + advice}));
    }

    // A generation of the archive, encrypted: checked with its row counts, refused for a
    // wrong passphrase, and restored through the window with the right one.
    void encryptedGenerationOfTheArchive()
    {
        const QString pass = "服务器备份口令-1";
        QString error;
        // Setting a passphrase makes the following backups encrypted.
        QVERIFY(BackupCrypt::setPassphrase(pass, &error));
        TestConnection s(m_uri);
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        press({"BtnBakup"});
        QCOMPARE(rec.texts(), QStringList{"备份成功！"});
        // The first generation listed is taken as the one the button just wrote.
        const Generations::Generation g = Generations::list(Generations::folder()).first();
        QVERIFY(g.server && g.encrypted);
        QVERIFY(g.path.endsWith(".dump.enc"));
        QList<QPair<QString, qint64>> rows;
        // Verifying with the right passphrase fills a row count per table, checked here against
        // the live counts of two tables.
        QCOMPARE(Generations::verify(g, pass, &rows), QString());
        for (const char *table : {"E_XMJL", "R_RefList"})
            QVERIFY(rows.contains(
                QPair<QString, qint64>(table, s.scalar(QString("SELECT count(*) FROM %1").arg(table)).toLongLong())));

        QVERIFY(s.run("DELETE FROM R_RefList"));
        const QStringList changed = snapshot(s);
        QStringList others;
        // A wrong passphrase fails before any row is written, so the data keeps the deletion.
        QCOMPARE(Generations::restore(g, "another passphrase", {}, &others, &error), BakData::RestoreResult::Failed);
        QCOMPARE(error, QString("备份口令不正确，没有恢复任何数据"));
        QCOMPARE(snapshot(s), changed);

        rec.answer(MsgAnswer::Yes);
        {
            // The handlers answer the two windows in turn: the first selects the top generation
            // and asks to restore it, the second types the passphrase.
            ModalDriver driver;
            driver.then<TFrmBakData>([](TFrmBakData *w) {
                auto *list = w->findChild<QTreeWidget *>("ListGenerations");
                list->setCurrentItem(list->topLevelItem(0));
                w->BtnRenewGenClick();
                return int(QDialog::Accepted);
            });
            driver.then<TFrmBackupPass>([pass](TFrmBackupPass *d) {
                d->findChild<QLineEdit *>("EdtPass")->setText(pass);
                d->BtnOkClick();
                return d->result();
            });
            // Opens the backup window as admin; the restore runs from inside it.
            FrmClass::ShowBakData("admin");
        }
        QCOMPARE(rec.texts(), (QStringList{"备份成功！", kQuestion, "恢复成功，软件将重新启动！"}));
        QCOMPARE(restart.count, 1);
        QCOMPARE(snapshot(s), before);
        // The key row is removed so later slots start with no office key.
        QVERIFY(s.run("DELETE FROM I_DbInfo WHERE Name='BackupKey'"));
    }

    // The office key is the server's: a passphrase set on one PC encrypts what another PC
    // backs up, a PC's key file from before is taken up, a restore keeps the key in use,
    // and only a holder of the backup right replaces it.
    void theOfficeKeyIsSharedByEveryPc()
    {
        const QString pass = "全单位的备份口令";
        QString error;
        QVERIFY2(BackupCrypt::setPassphrase(pass, &error), qPrintable(error));
        // The key is kept in the server's I_DbInfo, not in this PC's key file.
        QVERIFY(!QFile::exists(BackupCrypt::keyFile()));
        TestConnection s(m_uri);
        const auto keyRow = [&s] { return s.scalar("SELECT Value FROM I_DbInfo WHERE Name='BackupKey'").toString(); };
        const QString row = keyRow();
        QVERIFY(!row.isEmpty());

        QTemporaryDir otherPc;
        // A second, empty app directory stands in for another PC with no local key.
        AppPaths::setAppDir(otherPc.path());
        Generations::Added added;
        // The automatic backup on that PC finds the server's key and writes an encrypted
        // generation into that PC's folder.
        const bool made = AutoBackup::runNow("李四", {}, &added, &error);
        QVERIFY2(made, qPrintable(error));
        QVERIFY(added.path.startsWith(otherPc.path()) && added.path.endsWith(".dump.enc"));
        const Generations::Generation g = Generations::list(Generations::folder()).first();
        QList<QPair<QString, qint64>> rows;
        QCOMPARE(Generations::verify(g, pass, &rows), QString());
        // A wrong passphrase is refused at verification with the same message a restore gives.
        QCOMPARE(Generations::verify(g, "另一个口令", &rows), QString("备份口令不正确，没有恢复任何数据"));

        // A key file this PC kept before goes up to a server that has none.
        QVERIFY(s.run("DELETE FROM I_DbInfo WHERE Name='BackupKey'"));
        QFile file(BackupCrypt::keyFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds the key's raw bytes, which the server row stores in base64.
        file.write(QByteArray::fromBase64(row.toLatin1()));
        file.close();
        // Asking for the office key uploads the file's key, so the row returns unchanged.
        QVERIFY(BackupCrypt::officeKey().has_value());
        QCOMPARE(keyRow(), row);
        AppPaths::setAppDir(m_home.path());

        // A restore of a backup made before the passphrase changed keeps the new key.
        const QString older = m_home.filePath("older.dump");
        // The archive holds the old key row, written before the passphrase changes below.
        QVERIFY2(BakData::backupServer(m_uri, older, {}, &error), qPrintable(error));
        QVERIFY(BackupCrypt::setPassphrase("新口令", &error));
        const QString changed = keyRow();
        QVERIFY(changed != row);
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, older, {}, &others, &error), BakData::RestoreResult::Done);
        // The restore keeps the key in use rather than the one in the archive.
        QCOMPARE(keyRow(), changed);

        // Rights: a clerk without the backup right is refused by the server itself.
        const QString clerk = "clerk" + QUuid::createUuid().toString(QUuid::Id128).left(6);
        const QString keeper = "keeper" + QUuid::createUuid().toString(QUuid::Id128).left(6);
        // The clerk has only letter viewing; the keeper has the backup right.
        QVERIFY(s.run("INSERT INTO I_SysUser (Name, Pur) VALUES (?, ?), (?, ?)",
                      {clerk, Permissions::text({Right::LetterView}), keeper, Permissions::text({Right::Backup})}));
        QStringList waiting;
        // Gives both users logins on the server with password pw.
        QVERIFY2(ServerRoles::adoptUsers(s.db, {{clerk, "pw"}, {keeper, "pw"}}, &waiting, &error), qPrintable(error));
        {
            TestConnection c(PgTest::withUser(m_uri, clerk, "pw"));
            QVERIFY(c.db.isOpen());
            // The clerk is refused every path to the key: updating, deleting, adding a second row
            // and calling the setter function.
            QVERIFY(!c.run("UPDATE I_DbInfo SET Value=? WHERE Name='BackupKey'", {row}));
            QVERIFY(!c.run("DELETE FROM I_DbInfo WHERE Name='BackupKey'"));
            QVERIFY(!c.run("INSERT INTO I_DbInfo (Name, Value) VALUES ('BackupKey2', ?)", {row}));
            QVERIFY(!c.run("SELECT korvel_backup_key_set(?)", {row}));
            TestConnection k(PgTest::withUser(m_uri, keeper, "pw"));
            // The keeper has the right, but a value that is not a key is refused as well.
            QVERIFY(!k.run("SELECT korvel_backup_key_set('bm90IGEga2V5')")); // not a key: refused too
        }
        QCOMPARE(keyRow(), changed);
        // Signed in as the clerk, the program refuses the passphrase with a message naming the
        // missing right.
        Database::signIn(clerk, "pw");
        QVERIFY(!BackupCrypt::setPassphrase("职员的口令", &error));
        QCOMPARE(error, clerk + " 没有数据备份与恢复的权限，不能设置备份口令。");
        QCOMPARE(keyRow(), changed);
        Database::signIn(keeper, "pw");
        QVERIFY2(BackupCrypt::setPassphrase("管理备份的人的口令", &error), qPrintable(error));
        // Empty credentials sign back out, so later code works as before.
        Database::signIn({}, {});
        QVERIFY(keyRow() != changed);
        // The key row is removed so no office key outlives this slot.
        QVERIFY(s.run("DELETE FROM I_DbInfo WHERE Name='BackupKey'"));
    }
};

// QTEST_MAIN creates the application object the windows need and runs the slots in declaration
// order.
QTEST_MAIN(TestBackupServer)
#include "test_backup_server.moc"
