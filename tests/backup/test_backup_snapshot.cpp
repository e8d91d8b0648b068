// The encrypted generation is made while the backup is taken: it must hold the same
// snapshot as Data.Bak even while another connection keeps saving, and a backup that
// cannot be trusted leaves neither file.
#include "AppPaths.h"
#include "AutoBackup.h"
#include "BackupCrypt.h"
#include "BackupTestParts.h"
#include "BakData.h"
#include "DataFile.h"
#include "Fixture.h"
#include "Generations.h"
#include "SmallDisk.h"
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kPass = "snapshot-passphrase";

// Every table of the file at path, its rows sorted: equal for two files with the same data.
QMap<QString, QStringList> contentOf(const QString &path)
{
    QMap<QString, QStringList> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "content");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery names(db);
            names.exec("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
            while (names.next()) {
                const QString table = names.value(0).toString();
                QSqlQuery q(db);
                q.exec(QString("SELECT * FROM \"%1\"").arg(table));
                QStringList rows;
                while (q.next()) {
                    QStringList values;
                    for (int i = 0; i < q.record().count(); ++i)
                        values << q.value(i).toString();
                    rows << values.join(QChar(0x1f));
                }
                std::sort(rows.begin(), rows.end());
                out.insert(table, rows);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("content");
    return out;
}

int rowsIn(const QString &path)
{
    const auto content = contentOf(path);
    return int(content.value("E_JSB").size());
}

// Another PC saving one row after the other through a connection of its own.
class Saver {
public:
    explicit Saver(const QString &file)
    {
        m_thread = QThread::create([this, file] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "saver");
                db.setDatabaseName(file);
                db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
                if (db.open()) {
                    QSqlQuery q(db);
                    while (!m_stop) {
                        q.prepare("INSERT INTO E_JSB (Name) VALUES (?)");
                        q.addBindValue(QString(1500, QChar(u'存')));
                        if (q.exec())
                            ++m_saved;
                        QThread::msleep(2);
                    }
                }
                db.close();
            }
            QSqlDatabase::removeDatabase("saver");
        });
        m_thread->start();
    }
    ~Saver()
    {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
    int saved() const { return m_saved; }
    // Waits until n more rows were saved; false when none came in time.
    bool waitFor(int n) const
    {
        const int until = m_saved + n;
        return QTest::qWaitFor([&] { return m_saved >= until; }, 10000);
    }

private:
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_saved{0};
};

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

void fill(Fixture &f, int rows)
{
    f.exec("BEGIN");
    for (int i = 0; i < rows; ++i)
        f.insert("E_JSB", {{"Name", QString(1500, QChar(u'名'))}});
    f.exec("COMMIT");
}
} // namespace

class TestBackupSnapshot : public QObject {
    Q_OBJECT
private slots:
    void generationHoldsTheBackupsSnapshot_data();
    void generationHoldsTheBackupsSnapshot();
    void writeThroughTheSameConnectionLeavesNeither();
    void fileWrittenUnderTheLockEncryptsTheCopy();
    void fullDiskOnEitherSideLeavesNeither_data();
    void fullDiskOnEitherSideLeavesNeither();
    void automaticBackupLetsTheWindowSave();
};

void TestBackupSnapshot::generationHoldsTheBackupsSnapshot_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("rollback journal: side by side") << "delete";
    QTest::newRow("write-ahead log: one after the other") << "wal";
}

void TestBackupSnapshot::generationHoldsTheBackupsSnapshot()
{
    QFETCH(QString, journal);
    Fixture f;
    fill(f, 2000); // about 6 MB: many copy steps and encrypted chunks
    QCOMPARE(f.scalar("PRAGMA journal_mode = " + journal).toString(), journal);
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    QDir().mkpath(Generations::folder());
    const QString bak = f.path("Backup/Data.Bak");

    Generations::Added added;
    bool taken = false, made = false;
    int steps = 0;
    {
        Saver saver(AppPaths::dataFile());
        QVERIFY(saver.waitFor(3));
        // Slow steps give the saver time to try while the backup runs.
        made = Generations::backupData(
            f.db(), bak, "who", [&](qint64, qint64) { ++steps, QThread::msleep(3); }, &added, &error, &taken);
        QVERIFY(saver.waitFor(3));
    }
    QVERIFY2(made && taken, qPrintable(error));
    QVERIFY(steps > 3);
    QVERIFY(added.path.endsWith(".Bak.enc"));
    QCOMPARE(Generations::list(Generations::folder()).size(), 1);
    QVERIFY(QDir(Generations::folder()).entryList({"*.tmp"}).isEmpty());

    const QString plain = f.path("Backup/plain.check");
    QCOMPARE(BackupCrypt::decryptFile(added.path, kPass, plain, &error), BackupCrypt::Opened::Done);
    QCOMPARE(DataFile::verifyFile(plain, "$Mirtal$"), QString());
    const auto inBak = contentOf(bak);
    QVERIFY(inBak.size() > 5);
    QCOMPARE(contentOf(plain), inBak);
    // The saver went on after the snapshot: the data file has rows the backup has not.
    QVERIFY(rowsIn(bak) >= 2003);
    QVERIFY(rowsIn(AppPaths::dataFile()) > rowsIn(bak));
}

void TestBackupSnapshot::writeThroughTheSameConnectionLeavesNeither()
{
    Fixture f;
    fill(f, 600);
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    QDir().mkpath(Generations::folder());
    const QString bak = f.path("Backup/Data.Bak");
    QVERIFY(BakData::backupDatabase(f.db(), bak, {}, &error));
    const QByteArray before = readAll(bak);
    // A handler run by the progress saves through the program's own connection.
    bool saved = false;
    const auto progress = [&](qint64, qint64) {
        if (!saved)
            saved = f.insert("E_XMJL", {{"Name", "保存于备份中"}}) > 0;
    };
    const QString gen = f.path("Backup/Data-20260302-090000.Bak.enc");
    QVERIFY(!BakData::backupEncrypted(f.db(), bak, gen, *BackupCrypt::officeKey(), progress, &error));
    QVERIFY(saved);
    QVERIFY(!QFileInfo::exists(gen));
    QVERIFY(QDir(Generations::folder()).entryList({"*.tmp"}).isEmpty());
    QCOMPARE(readAll(bak), before);
    // The save itself is kept, and the connection is out of the backup's transaction.
    QCOMPARE(f.scalar("SELECT count(*) FROM E_XMJL WHERE Name = ?", {"保存于备份中"}).toInt(), 1);
    QVERIFY(f.db().transaction());
    QVERIFY(f.db().commit());
    // Tried again without the save in between, both are made.
    QVERIFY2(BakData::backupEncrypted(f.db(), bak, gen, *BackupCrypt::officeKey(), {}, &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(gen));
    QCOMPARE(countIn(bak, "SELECT count(*) FROM E_XMJL WHERE Name = '保存于备份中'"), 1);
}

void TestBackupSnapshot::fileWrittenUnderTheLockEncryptsTheCopy()
{
    Fixture f;
    fill(f, 600);
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    QDir().mkpath(Generations::folder());
    const QString bak = f.path("Backup/Data.Bak"), gen = f.path("Backup/Data-20260302-090000.Bak.enc");
    // Something that ignores the file's locks counts its change counter up during the backup.
    // Closed only after it: closing drops the locks this process holds on the file.
    const int fd = ::open(QFile::encodeName(AppPaths::dataFile()).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    bool written = false;
    const auto progress = [&](qint64, qint64) {
        if (!written)
            written = ::pwrite(fd, "\x7f\x7f\x7f\x7f", 4, 24) == 4;
    };
    const bool made = BakData::backupEncrypted(f.db(), bak, gen, *BackupCrypt::officeKey(), progress, &error);
    ::close(fd);
    QVERIFY2(made, qPrintable(error));
    QVERIFY(written);
    // The generation holds the copy itself, not the bytes read from the file meanwhile.
    const QString plain = f.path("Backup/plain.check");
    QCOMPARE(BackupCrypt::decryptFile(gen, kPass, plain, &error), BackupCrypt::Opened::Done);
    QVERIFY(readAll(plain) == readAll(bak));
}

void TestBackupSnapshot::fullDiskOnEitherSideLeavesNeither_data()
{
    QTest::addColumn<bool>("copyFails");
    QTest::newRow("no room for the copy") << true;
    QTest::newRow("no room for the generation") << false;
}

void TestBackupSnapshot::fullDiskOnEitherSideLeavesNeither()
{
    QFETCH(bool, copyFails);
    Fixture f;
    fill(f, 600); // about 3 MB
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    QDir().mkpath(Generations::folder());
    const SmallDisk disk(f.path("Small"), 256);
    if (!disk.mounted)
        QSKIP("mounting a small file system needs root");
    const QString roomy = Generations::folder(), small = disk.dir;
    const QString bak = (copyFails ? small : roomy) + "/Data.Bak";
    const QString gen = (copyFails ? roomy : small) + "/Data-20260302-090000.Bak.enc";
    writeAll(bak, "the previous backup");
    const QByteArray before = readAll(bak);
    QVERIFY(!BakData::backupEncrypted(f.db(), bak, gen, *BackupCrypt::officeKey(), {}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(bak), before);
    QVERIFY(!QFileInfo::exists(gen));
    for (const QString &dir : {roomy, small})
        QCOMPARE(QDir(dir).entryList({"*.tmp"}), QStringList());
    // The connection is out of the backup's transaction: its saves commit.
    QVERIFY(f.db().transaction());
    QVERIFY(f.db().commit());
}

void TestBackupSnapshot::automaticBackupLetsTheWindowSave()
{
    Fixture f;
    fill(f, 1500);
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    // The window's connection gives up at once when the file is locked.
    f.exec("PRAGMA busy_timeout = 0");
    bool tried = false, saved = false;
    const auto progress = [&](qint64, qint64) {
        if (tried)
            return;
        tried = true;
        QSqlQuery q(f.db());
        saved = q.exec("INSERT INTO E_XMJL (Name) VALUES ('保存于自动备份中')");
    };
    Generations::Added added;
    QVERIFY2(AutoBackup::runNow("auto", progress, &added, &error), qPrintable(error));
    f.exec("PRAGMA busy_timeout = 5000");
    QVERIFY(tried);
    QVERIFY(saved);
    QVERIFY(added.path.endsWith(".Bak.enc"));
    // The backup started over after the save and holds it.
    QCOMPARE(countIn(f.path("Backup/Data.Bak"), "SELECT count(*) FROM E_XMJL WHERE Name = '保存于自动备份中'"), 1);
}

QTEST_MAIN(TestBackupSnapshot)
#include "test_backup_snapshot.moc"
