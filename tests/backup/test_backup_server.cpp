// Backup and restore in server mode: pg_dump into Backup/Data.dump, pg_restore in one
// transaction, the checks on the archive, and a server left as it was by any failure.
#include "AppPaths.h"
#include "BackupTestParts.h"
#include "BakData.h"
#include "DataFile.h"
#include "Database.h"
#include "MessageRecorder.h"
#include "PgTest.h"
#include "TestConnection.h"
#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {
const QString kFailed = "恢复失败！";

// Every row of every table, as one text per table: equal texts, equal data.
QStringList snapshot(TestConnection &s)
{
    QStringList out;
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
    const QString uri = PgTest::freshDatabase();
    QString error;
    if (!DataFile::createServer(uri, QStringLiteral("admin"), QStringLiteral("admin"), &error))
        qWarning() << error;
    TestConnection s(uri);
    s.run("INSERT INTO E_XMJL (Name) VALUES ('项目经理甲'), ('项目经理乙')");
    s.run("INSERT INTO R_Item (Year, YearText, CorpName) VALUES (2024, '2024年', '华东建设')");
    s.run("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, DateStart, CountCost, BlankOut)"
          " VALUES (1, 1, '青山水库', '2024-02-29', 1234.56, 0), (1, 2, '市政道路', '2024-03-01', 0.1, 1)");
    return uri;
}

// pg_dump of uri straight into file, as someone else's tool would make it.
void dumpByHand(const QString &uri, const QString &file)
{
    QUrl url(uri);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", url.password());
    url.setPassword({});
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("pg_dump", {"--format=custom", "--file=" + file, "--dbname=" + url.toString()});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}
} // namespace

class TestBackupServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_uri;

    QString dump() { return BakData::serverBackupFile(); }

private slots:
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
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        press({"BtnBakup"});
        QCOMPARE(rec.texts(), QStringList{"备份成功！"});
        QVERIFY(QFileInfo(dump()).size() > 0);
        QVERIFY(!QFile::exists(dump() + ".tmp"));
        QCOMPARE(BakData::checkServerDump(dump()), QString());

        QVERIFY(s.run("DELETE FROM R_RefList WHERE RefNumber=1"));
        QVERIFY(s.run("INSERT INTO E_XMJL (Name) VALUES ('备份后')"));
        QVERIFY(snapshot(s) != before);
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        QCOMPARE(rec.texts(), (QStringList{"备份成功！", kQuestion, "恢复成功，软件将重新启动！"}));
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
        const auto progress = [&](qint64 done, qint64 all) {
            seen << done;
            total = all;
        };
        const QString file = m_home.filePath("progress.dump");
        QString error;
        QStringList others;
        QVERIFY2(BakData::backupServer(m_uri, file, progress, &error), qPrintable(error));
        QCOMPARE(total, 15);
        QCOMPARE(seen.last(), total);
        seen.clear();
        QCOMPARE(BakData::restoreServer(m_uri, file, progress, &others, &error), BakData::RestoreResult::Done);
        QCOMPARE(seen.last(), total);
    }

    void whatIsNotOurDumpIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("bytes") << "bytes"
                               << "pg_restore failed";
        QTest::newRow("a data file") << "file"
                                     << "pg_restore failed";
        QTest::newRow("another program's database") << "foreign"
                                                    << "not a backup of this program";
        QTest::newRow("ours with a table more") << "extra"
                                                << "not a backup of this program: it holds TABLE public intruder";
        QTest::newRow("ours with a trigger") << "trigger"
                                             << "not a backup of this program";
        QTest::newRow("another format") << "format"
                                        << "another version";
    }
    void whatIsNotOurDumpIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QDir().mkpath(m_home.filePath("Backup"));
        QFile::remove(dump());
        if (kind == "bytes") {
            QFile f(dump());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("PGDMP") + QByteArray(4000, '\x5a'));
        } else if (kind == "file") {
            QString error;
            QVERIFY(DataFile::create(dump(), "$Mirtal$", "admin", "admin", &error));
        } else {
            const QString other = kind == "foreign" ? PgTest::freshDatabase() : newDataSet();
            TestConnection o(other);
            if (kind == "foreign")
                QVERIFY(o.run("CREATE TABLE accounts (id int, owner text)"));
            else if (kind == "extra")
                QVERIFY(o.run("CREATE TABLE intruder (x int)"));
            else if (kind == "trigger")
                QVERIFY(
                    o.run("CREATE FUNCTION stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$")
                    && o.run("CREATE TRIGGER stamp BEFORE INSERT ON r_reflist FOR EACH ROW EXECUTE FUNCTION stamp()"));
            else
                QVERIFY(o.run("UPDATE I_DbInfo SET Value='99' WHERE Name='Format'"));
            dumpByHand(other, dump());
            // Our own backup of such a database says so at once, and keeps no file.
            QString error;
            QVERIFY(!BakData::backupServer(other, m_home.filePath("refused.dump"), {}, &error));
            QVERIFY2(error.contains(why), qPrintable(error));
            QVERIFY(!QFile::exists(m_home.filePath("refused.dump")));
            QVERIFY(!QFile::exists(m_home.filePath("refused.dump.tmp")));
        }
        QString error;
        const QString reason = BakData::checkServerDump(dump());
        QVERIFY2(reason.contains(why), qPrintable(reason));

        TestConnection s(m_uri);
        const QStringList before = snapshot(s);
        MessageRecorder rec;
        RestartCounter restart;
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        QCOMPARE(rec.texts(), (QStringList{kQuestion, kFailed}));
        QVERIFY(rec.last().icon == MsgIcon::Error);
        QCOMPARE(restart.count, 0);
        QCOMPARE(snapshot(s), before);
    }

    void aRestoreFailingHalfwayLeavesTheServerAsItWas()
    {
        QString error;
        QVERIFY2(BakData::backupServer(m_uri, dump(), {}, &error), qPrintable(error));
        TestConnection s(m_uri);
        QVERIFY(s.run("DELETE FROM R_RefList WHERE RefNumber=2"));
        // Something of the office's own hangs on the letters: their table cannot be
        // dropped, after others were already.
        QVERIFY(s.run("CREATE SCHEMA office"));
        QVERIFY(s.run("CREATE VIEW office.letters AS SELECT ProjectName FROM public.R_RefList"));
        const QStringList before = snapshot(s);
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Failed);
        QVERIFY2(error.contains("pg_restore failed") && error.contains("depend"), qPrintable(error));
        QCOMPARE(snapshot(s), before);
        QCOMPARE(s.scalar("SELECT count(*) FROM office.letters").toInt(), 1);
        QVERIFY(s.run("DROP SCHEMA office CASCADE"));
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Done);
        QCOMPARE(s.scalar("SELECT count(*) FROM R_RefList").toInt(), 2);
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
            QCOMPARE(rec.texts(),
                     (QStringList{kQuestion,
                                  QStringLiteral("数据文件正被另一个运行中的本程序使用（%1@127.0.0.1），"
                                                 "无法恢复。请先关闭它，再进行恢复。")
                                      .arg(QUrl(m_uri).userName())}));
            QCOMPARE(restart.count, 0);
            QCOMPARE(snapshot(s), before);
        }
        QStringList others;
        QCOMPARE(BakData::restoreServer(m_uri, dump(), {}, &others, &error), BakData::RestoreResult::Done);
        QVERIFY(others.isEmpty());
        QCOMPARE(s.scalar("SELECT count(*) FROM E_XMJL WHERE Name='另一台电脑上的'").toInt(), 0);
    }

    void restoreWithoutABackupFile()
    {
        QFile::remove(dump());
        MessageRecorder rec;
        rec.answer(MsgAnswer::Yes);
        press({"BtnRenew"});
        QCOMPARE(rec.texts(), (QStringList{kQuestion, "备份文件不存在，无法进行恢复?"}));
    }

    void thePasswordTravelsInTheEnvironmentOnly()
    {
        // A pg_dump of our own first on PATH notes what it was given.
        QTemporaryDir bin;
        const QString script = bin.filePath("pg_dump");
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '%s' \"$PGPASSWORD\" > \"$0.pw\"\n"
                    "echo 'pg_dump: error: stopped here' >&2\nexit 1\n");
        }
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        QString error;
        const bool ok = BakData::backupServer(m_uri, m_home.filePath("spy.dump"), {}, &error);
        qputenv("PATH", path);
        QVERIFY(!ok);
        QVERIFY2(error.contains("stopped here"), qPrintable(error));
        const QString password = QUrl(m_uri).password();
        QVERIFY(password.size() >= 8);
        const QString args = QString::fromUtf8(readAll(script + ".args"));
        QVERIFY2(args.contains("--dbname=postgresql://") && !args.contains(password), qPrintable(args));
        QCOMPARE(QString::fromUtf8(readAll(script + ".pw")), password);
        QVERIFY(!QFile::exists(m_home.filePath("spy.dump")));
        QVERIFY(!QFile::exists(m_home.filePath("spy.dump.tmp")));
    }

    void aMissingPgDumpIsSaidPlainly()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        QCOMPARE(BakData::missingServerTool(), QStringLiteral("pg_dump"));
        MessageRecorder rec;
        rec.answer(MsgAnswer::Yes);
        press({"BtnBakup", "BtnRenew"});
        qputenv("PATH", path);
        const QString advice =
            "\n未找到 PostgreSQL 客户端程序 pg_dump：服务器模式的备份与恢复需要它，请安装 postgresql-client-15。";
        QCOMPARE(rec.texts(), (QStringList{"备份失败！" + advice, kQuestion, kFailed + advice}));
    }
};

QTEST_MAIN(TestBackupServer)
#include "test_backup_server.moc"
