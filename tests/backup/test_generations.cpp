// Dated backup generations: the thinning rule, the list in the backup window, restoring and
// checking any of them, encryption with the office's passphrase, and the second place.
#include "AppPaths.h"
#include "BackupCrypt.h"
#include "BackupPass.h"
#include "BackupTestParts.h"
#include "AutoBackup.h"
#include "BakData.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataFile.h"
#include "FileLock.h"
#include "Fixture.h"
#include "Generations.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "SmallDisk.h"
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <optional>

namespace {
using Generations::Generation;
const QString kPass = "长城-backup-2026";

QDateTime at(const QString &text) { return QDateTime::fromString(text, "yyyy-MM-dd HH:mm"); }

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Opens the backup window as the main window does for who, and hands it to step.
void withWindow(const QString &who, const std::function<void(TFrmBakData *)> &step)
{
    ModalDriver driver;
    driver.then<TFrmBakData>([step](TFrmBakData *w) {
        w->show();
        step(w);
        return int(QDialog::Accepted);
    });
    FrmClass::ShowBakData(who);
}

QTreeWidget *listOf(TFrmBakData *w) { return w->findChild<QTreeWidget *>("ListGenerations"); }

void click(QWidget *w, const char *button) { w->findChild<QPushButton *>(button)->click(); }

// Answers the next passphrase question with text (once, or twice when set).
void answerPass(ModalDriver &driver, const QString &text)
{
    driver.then<TFrmBackupPass>([text](TFrmBackupPass *d) {
        for (auto *edit : d->findChildren<QLineEdit *>())
            edit->setText(text);
        d->BtnOkClick();
        return d->result();
    });
}

QList<Generation> generations() { return Generations::list(Generations::folder()); }

// Two backups a minute apart by the button: before and after a change.
void twoBackups(Fixture &f, MessageRecorder &rec)
{
    f.insert("E_XMJL", {{"Name", "第一次"}});
    Clock::setFixed(at("2026-03-02 09:00"));
    withWindow("张三", [](TFrmBakData *w) { click(w, "BtnBakup"); });
    f.insert("E_XMJL", {{"Name", "第二次"}});
    Clock::setFixed(at("2026-03-02 09:01"));
    withWindow("李四", [](TFrmBakData *w) { click(w, "BtnBakup"); });
    QCOMPARE(rec.texts(), (QStringList{"备份成功！", "备份成功！"}));
    rec.clear();
}

} // namespace

class TestGenerations : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Clock::setFixed({});
        qunsetenv("KORVEL_BACKUP_COPY");
        qunsetenv("KORVEL_BACKUP_AUTO");
    }
    void thinningOver400Days();
    void thinningRule_data();
    void thinningRule();
    void backupsListedAndOlderOneRestored();
    void verifyChecksAGeneration();
    void encryptedRoundTrip();
    void plainCopiesLeftByAKillAreSwept();
    void killedBackupsLeftoversSweptByTheNext();
    void encryptedRefusals_data();
    void encryptedRefusals();
    void passphraseAskedTwice();
    void secondPlace_data();
    void secondPlace();
    void automaticOncePerDay();
    void automaticFailureSaidAndRetried();
    void automaticAtClose();
};

// A backup most evenings for 400 days (some days none, every fifth day a second one in
// the morning), thinned after each as the program does.
void TestGenerations::thinningOver400Days()
{
    const Generations::Rule rule; // 7 days, 8 weeks, 12 months
    const QDate first(2025, 11, 9);
    QList<QDateTime> kept, all;
    for (int i = 0; i < 400; ++i) {
        const QDate day = first.addDays(i);
        if (i % 11 == 3)
            continue;
        QList<QDateTime> today;
        if (i % 5 == 0)
            today << QDateTime(day, QTime(9, 30));
        today << QDateTime(day, QTime(18, 0));
        for (const QDateTime &t : today) {
            kept << t;
            all << t;
            kept = Generations::kept(kept, t, rule);
            QCOMPARE(kept.first(), t); // the newest never goes
            for (const QDateTime &same : today)
                if (same <= t)
                    QVERIFY(kept.contains(same)); // nor a copy of the day
        }
    }
    const QDateTime now(QDate(2026, 12, 13), QTime(18, 0, 1));
    kept = Generations::kept(kept, now, rule);
    const QStringList expected{// every one of the last 7 days (13 December had none)
                               "2026-12-12 18:00", "2026-12-11 18:00", "2026-12-10 18:00", "2026-12-09 18:00",
                               "2026-12-09 09:30", "2026-12-08 18:00", "2026-12-07 18:00",
                               // the newest of each of the last 8 weeks (Sundays)
                               "2026-12-06 18:00", "2026-11-29 18:00", "2026-11-22 18:00", "2026-11-15 18:00",
                               "2026-11-08 18:00", "2026-11-01 18:00", "2026-10-25 18:00",
                               // and of each of the last 12 months
                               "2026-11-30 18:00", "2026-10-31 18:00", "2026-09-30 18:00", "2026-08-31 18:00",
                               "2026-07-31 18:00", "2026-06-30 18:00", "2026-05-31 18:00", "2026-04-30 18:00",
                               "2026-03-31 18:00", "2026-02-28 18:00", "2026-01-31 18:00"};
    QList<QDateTime> want;
    for (const QString &t : expected)
        want << at(t);
    std::sort(want.begin(), want.end(), std::greater<>());
    QCOMPARE(kept, want);
    // Thinning day by day keeps what thinning once at the end keeps.
    QCOMPARE(Generations::kept(all, now, rule), want);
}

void TestGenerations::thinningRule_data()
{
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("nothing") << QStringList{} << "2026-05-10 12:00" << 7 << QStringList{};
    QTest::newRow("the only one, however old")
        << QStringList{"2020-01-01 10:00"} << "2026-05-10 12:00" << 7 << QStringList{"2020-01-01 10:00"};
    QTest::newRow("of long ago only the newest") << QStringList{"2024-01-01 10:00", "2024-01-02 10:00"}
                                                 << "2026-05-10 12:00" << 7 << QStringList{"2024-01-02 10:00"};
    QTest::newRow("a clock set back keeps the later ones")
        << QStringList{"2026-06-01 10:00", "2026-05-10 08:00"} << "2026-05-10 12:00" << 7
        << QStringList{"2026-06-01 10:00", "2026-05-10 08:00"};
    // 10 May 2026 is a Sunday: 4 to 10 May is this week; the days before are last week.
    QTest::newRow("older days: the newest of their week")
        << QStringList{"2026-05-01 08:00", "2026-05-01 17:00", "2026-05-02 09:00", "2026-05-09 09:00"}
        << "2026-05-10 12:00" << 7 << QStringList{"2026-05-09 09:00", "2026-05-02 09:00"};
}

void TestGenerations::thinningRule()
{
    QFETCH(QStringList, made);
    QFETCH(QString, now);
    QFETCH(int, days);
    QFETCH(QStringList, kept);
    QList<QDateTime> in, want;
    for (const QString &t : made)
        in << at(t);
    for (const QString &t : kept)
        want << at(t);
    Generations::Rule rule;
    rule.days = days;
    QCOMPARE(Generations::kept(in, at(now), rule), want);
}

void TestGenerations::backupsListedAndOlderOneRestored()
{
    Fixture f;
    MessageRecorder rec;
    RestartCounter restart;
    twoBackups(f, rec);
    // Data.Bak is the latest; both are kept under their dates, with who made them.
    QCOMPARE(countIn(f.path("Backup/Data.Bak"), "SELECT count(*) FROM E_XMJL"), 2);
    const QList<Generation> gens = generations();
    QCOMPARE(gens.size(), 2);
    QCOMPARE(QFileInfo(gens[0].path).fileName(), QString("Data-20260302-090100.Bak"));
    QCOMPARE(gens[0].who, QString("李四"));
    QCOMPARE(gens[1].who, QString("张三"));
    QVERIFY(!gens[0].encrypted);
    QCOMPARE(countIn(gens[1].path, "SELECT count(*) FROM E_XMJL"), 1);

    rec.answer(MsgAnswer::Yes);
    withWindow("李四", [](TFrmBakData *w) {
        QTreeWidget *list = listOf(w);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("2026-03-02 09:01:00"));
        QCOMPARE(list->topLevelItem(1)->text(2), QString("张三"));
        QCOMPARE(list->topLevelItem(1)->text(4), QString("未检验"));
        list->setCurrentItem(list->topLevelItem(1));
        click(w, "BtnRenewGen");
    });
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复成功，软件将重新启动！"}));
    QCOMPARE(restart.count, 1);
    QCOMPARE(countIn(AppPaths::dataFile(), "SELECT count(*) FROM E_XMJL"), 1);
}

void TestGenerations::verifyChecksAGeneration()
{
    Fixture f;
    MessageRecorder rec;
    twoBackups(f, rec);
    const QList<Generation> gens = generations();
    QList<QPair<QString, qint64>> rows;
    QCOMPARE(Generations::verify(gens[1], {}, &rows), QString());
    QVERIFY(rows.contains(QPair<QString, qint64>("E_XMJL", 1)));
    QVERIFY(rows.contains(QPair<QString, qint64>("I_SysUser", 1)));
    QVERIFY(generations()[1].checked.isValid());

    // The second page's kind made one SQLite does not know: the check finds it, and says so
    // in the window.
    QByteArray bytes = readAll(gens[0].path);
    QFile::remove(gens[0].path); // a hard link of Data.Bak: change a copy, not both
    const int pageSize = (uchar(bytes[16]) << 8 | uchar(bytes[17])) == 1 ? 65536
                                                                         : uchar(bytes[16]) << 8 | uchar(bytes[17]);
    bytes[pageSize] = char(0x07);
    writeAll(gens[0].path, bytes);
    QVERIFY(!Generations::verify(generations()[0], {}, &rows).isEmpty());
    QVERIFY(rows.isEmpty());
    withWindow("李四", [](TFrmBakData *w) { click(w, "BtnVerify"); }); // the newest is chosen
    QCOMPARE(rec.count(), 1);
    QVERIFY(rec.last().text.startsWith("备份“Data-20260302-090100.Bak”检验失败："));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    QVERIFY(!generations()[0].checked.isValid());
}

void TestGenerations::encryptedRoundTrip()
{
    Fixture f;
    MessageRecorder rec;
    RestartCounter restart;
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    twoBackups(f, rec);
    const QList<Generation> gens = generations();
    QCOMPARE(QFileInfo(gens[0].path).fileName(), QString("Data-20260302-090100.Bak.enc"));
    QVERIFY(gens[0].encrypted && BackupCrypt::isEncrypted(gens[0].path));
    // Nothing of the data is readable in the file; Data.Bak beside the data file stays plain.
    QVERIFY(!readAll(gens[0].path).contains("SQLite format 3"));
    QVERIFY(!readAll(gens[0].path).contains(QString("第一次").toUtf8()));
    QCOMPARE(countIn(f.path("Backup/Data.Bak"), "SELECT count(*) FROM E_XMJL"), 2);
    // The passphrase is kept nowhere.
    QVERIFY(!readAll(BackupCrypt::keyFile()).contains(kPass.toUtf8()));

    QList<QPair<QString, qint64>> rows;
    QCOMPARE(Generations::verify(gens[1], kPass, &rows), QString());
    QVERIFY(rows.contains(QPair<QString, qint64>("E_XMJL", 1)));
    QVERIFY(QDir(Generations::folder()).entryList({"*.tmp"}).isEmpty()); // no plain copy left

    // Restored through the window: the passphrase is asked once.
    rec.answer(MsgAnswer::Yes);
    {
        ModalDriver driver;
        driver.then<TFrmBakData>([](TFrmBakData *w) {
            listOf(w)->setCurrentItem(listOf(w)->topLevelItem(1));
            click(w, "BtnRenewGen");
            return int(QDialog::Accepted);
        });
        answerPass(driver, kPass);
        FrmClass::ShowBakData("李四");
    }
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复成功，软件将重新启动！"}));
    QCOMPARE(restart.count, 1);
    QCOMPARE(countIn(AppPaths::dataFile(), "SELECT count(*) FROM E_XMJL"), 1);
    QVERIFY(QDir(Generations::folder()).entryList({"*.tmp"}).isEmpty());
}

// A process killed while it read an encrypted generation leaves its plain copy: the next
// opening removes it, but never a copy another process is still reading or writing.
void TestGenerations::plainCopiesLeftByAKillAreSwept()
{
    Fixture f;
    MessageRecorder rec;
    QString error;
    QVERIFY2(BackupCrypt::setPassphrase(kPass, &error), qPrintable(error));
    twoBackups(f, rec);
    const QDir dir(Generations::folder());
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto leave = [&](const QString &name, const QDateTime &when) {
        writeAll(dir.filePath(name), "SQLite format 3 plain rows");
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    leave("Opened-killed.tmp", old);
    leave("Opened-inuse.tmp", old);
    leave("Opened-writing.tmp", QDateTime::currentDateTime());
    FileLock reader(dir.filePath("Opened-inuse.tmp"), FileLock::Open::Existing);
    QVERIFY(reader.tryLock(FileLock::Shared));

    QList<QPair<QString, qint64>> rows;
    QCOMPARE(Generations::verify(generations()[1], kPass, &rows), QString());
    QCOMPARE(dir.entryList({"Opened-*.tmp"}), (QStringList{"Opened-inuse.tmp", "Opened-writing.tmp"}));
}

// A killed automatic backup leaves its temporary files: the next backup removes them, here
// and in the second place, but never a file another PC's backup is writing now into the
// shared folder (fresh or held) nor a file that is not ours.
void TestGenerations::killedBackupsLeftoversSweptByTheNext()
{
    Fixture f;
    const QString here = Generations::folder(), second = f.path("Copy");
    QDir().mkpath(here);
    QDir().mkpath(second);
    qputenv("KORVEL_BACKUP_COPY", second.toLocal8Bit());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addSecs(-Generations::kLeftoverSeconds - 60), fresh = now.addSecs(-60);
    struct Left {
        QString dir, name;
        QDateTime modified;
        bool stays;
    };
    const QList<Left> left = {
        {here, "Data.Bak.0123456789abcdef.tmp", old, false},
        {here, "Data-20260301-080000.Bak.enc.0123456789abcdef.tmp", old, false},
        {here, "Data-20260301-080000-2.Bak.enc.info.tmp", old, false},
        {here, "Data.dump.0123456789abcdef.tmp", old, false},
        {here, "Data.Bak.tmp", old, false}, // the fixed name of earlier versions
        {second, "Data-20260301-080000.Bak.enc.tmp", old, false},
        {here, "Data-20260302-085959.Bak.enc.fedcba9876543210.tmp", fresh, true}, // being written
        {here, "Data.Bak.fedcba9876543210.tmp", fresh, true},
        {second, "Data-20260302-085959.Bak.enc.tmp", fresh, true},
        {here, "Data.Bak.aaaaaaaaaaaaaaaa.tmp", old, true}, // held by its backup
        {here, "Notes.tmp", old, true},
        {here, "Data.Bak.mine.tmp", old, true},
    };
    for (const Left &l : left) {
        QFile file(l.dir + "/" + l.name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("half of a backup") > 0 && file.flush());
        QVERIFY(file.setFileTime(l.modified, QFileDevice::FileModificationTime));
    }
    FileLock holder(here + "/Data.Bak.aaaaaaaaaaaaaaaa.tmp", FileLock::Open::Existing);
    QVERIFY(holder.tryLock(FileLock::Shared));

    Clock::setFixed(at("2026-03-02 09:00"));
    Generations::Added added;
    QString error;
    QVERIFY2(AutoBackup::runNow("auto", {}, &added, &error), qPrintable(error));
    QVERIFY(added.secondPlace.isEmpty());
    for (const Left &l : left)
        QVERIFY2(QFileInfo::exists(l.dir + "/" + l.name) == l.stays, qPrintable(l.name));
    QCOMPARE(generations().size(), 1);
    QCOMPARE(Generations::list(second).size(), 1);
}

void TestGenerations::encryptedRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("wrong passphrase") << "wrong"
                                      << "备份口令不正确，没有恢复任何数据";
    QTest::newRow("byte flipped in the header") << "flip-header"
                                                << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("byte flipped in the key") << "flip-key"
                                             << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("byte flipped in the data") << "flip-data"
                                              << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("last byte flipped") << "flip-last"
                                       << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("cut short") << "cut"
                               << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("bytes added") << "longer"
                                 << "备份文件已损坏或被改动，没有恢复任何数据";
    QTest::newRow("another office") << "office"
                                    << "这个备份文件属于另一个单位，不能在这里恢复";
}

void TestGenerations::encryptedRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Fixture f;
    MessageRecorder rec;
    RestartCounter restart;
    QString error;
    QVERIFY(BackupCrypt::setPassphrase(kPass, &error));
    // Enough rows for several 1 MB chunks.
    for (int i = 0; i < 600; ++i)
        f.insert("E_JSB", {{"Name", QString(2000, QChar(u'名'))}});
    twoBackups(f, rec);
    const Generation g = generations()[1];
    QByteArray bytes = readAll(g.path);
    QVERIFY(bytes.size() > 2 * 1024 * 1024);
    const auto flip = [&](qsizetype at) { bytes[at] = char(bytes[at] ^ 0x01); };
    if (kind == "flip-header")
        flip(20); // the office id
    else if (kind == "flip-key")
        flip(150); // the sealed file key
    else if (kind == "flip-data")
        flip(bytes.size() / 2);
    else if (kind == "flip-last")
        flip(bytes.size() - 1);
    else if (kind == "cut")
        bytes.truncate(1024 * 1024 + 500);
    else if (kind == "longer")
        bytes += QByteArray(100, 'x');
    writeAll(g.path, bytes);
    if (kind == "office") {
        // The same data encrypted by another office for its own passphrase.
        const QByteArray mine = readAll(BackupCrypt::keyFile());
        QFile::remove(BackupCrypt::keyFile());
        QVERIFY(BackupCrypt::setPassphrase(kPass, &error));
        const auto other = BackupCrypt::officeKey();
        writeAll(BackupCrypt::keyFile(), mine);
        QVERIFY(BackupCrypt::encryptFile(f.path("Backup/Data.Bak"), g.path, *other, &error));
    }
    const QByteArray before = readAll(AppPaths::dataFile());
    const QString pass = kind == "wrong" ? QString("长城-backup-2025") : kPass;

    QList<QPair<QString, qint64>> rows;
    QCOMPARE(Generations::verify(g, pass, &rows), said);
    QStringList others;
    QCOMPARE(Generations::restore(g, pass, {}, &others, &error), BakData::RestoreResult::Failed);
    QCOMPARE(error, said);
    // Through the window the reason is said; the data file is as it was, no plain copy is left.
    rec.answer(MsgAnswer::Yes);
    {
        ModalDriver driver;
        driver.then<TFrmBakData>([](TFrmBakData *w) {
            listOf(w)->setCurrentItem(listOf(w)->topLevelItem(1));
            click(w, "BtnRenewGen");
            return int(QDialog::Accepted);
        });
        answerPass(driver, pass);
        FrmClass::ShowBakData("李四");
    }
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复失败！\n" + said}));
    QCOMPARE(restart.count, 0);
    QCOMPARE(readAll(AppPaths::dataFile()), before);
    QVERIFY(QDir(Generations::folder()).entryList({"*.tmp"}).isEmpty());
}

void TestGenerations::passphraseAskedTwice()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmBakData>([](TFrmBakData *w) {
        [&] { QCOMPARE(w->findChild<QLabel *>("LblCrypt")->text(), QString("备份未加密")); }();
        click(w, "BtnPass"); // not the same twice
        click(w, "BtnPass"); // too short
        click(w, "BtnPass");
        [&] { QCOMPARE(w->findChild<QLabel *>("LblCrypt")->text(), QString("备份已加密")); }();
        return int(QDialog::Accepted);
    });
    driver.then<TFrmBackupPass>([](TFrmBackupPass *d) {
        d->findChild<QLineEdit *>("EdtPass")->setText(kPass);
        d->findChild<QLineEdit *>("EdtPass2")->setText(kPass + "x");
        d->BtnOkClick();
        [&] { QCOMPARE(d->result(), int(QDialog::Rejected)); }();
        return int(QDialog::Rejected);
    });
    driver.then<TFrmBackupPass>([](TFrmBackupPass *d) {
        d->findChild<QLineEdit *>("EdtPass")->setText("short");
        d->findChild<QLineEdit *>("EdtPass2")->setText("short");
        d->BtnOkClick();
        return int(QDialog::Rejected);
    });
    answerPass(driver, kPass);
    FrmClass::ShowBakData("张三");
    QCOMPARE(rec.texts(),
             (QStringList{"两次输入的备份口令不一致，请重新输入。", "备份口令至少要有 8 个字符。",
                          "备份口令已设置。以后的备份版本都将加密，恢复时需要输入这个口令。"}));
    QVERIFY(BackupCrypt::officeKey().has_value());
}

void TestGenerations::secondPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder") << "copy"
                              << "";
    QTest::newRow("missing") << "missing"
                             << "第二备份位置“%1”不存在或没有连接";
    QTest::newRow("read-only") << "read-only"
                               << "无法写入第二备份位置“%1”（只读或没有权限）";
    QTest::newRow("full") << "full"
                          << "第二备份位置“%1”空间不足";
}

void TestGenerations::secondPlace()
{
    QFETCH(QString, place);
    QFETCH(QString, said);
    Fixture f;
    MessageRecorder rec;
    const QString folder = f.path(place);
    if (place == "copy")
        QDir().mkpath(folder);
    // A disk of 8 KB holds no backup.
    const std::optional<SmallDisk> disk = place == "read-only" || place == "full"
        ? std::make_optional<SmallDisk>(folder, 8, place == "read-only")
        : std::nullopt;
    if (disk && !disk->mounted)
        QSKIP("mounting a small file system needs root");
    qputenv("KORVEL_BACKUP_COPY", folder.toLocal8Bit());
    Clock::setFixed(at("2026-03-02 09:00"));
    withWindow("张三", [](TFrmBakData *w) { click(w, "BtnBakup"); });
    // The main backup and its generation are made either way.
    QCOMPARE(generations().size(), 1);
    QVERIFY(QFileInfo(f.path("Backup/Data.Bak")).isFile());
    if (said.isEmpty()) {
        QCOMPARE(rec.texts(), QStringList{"备份成功！"});
        const QString copy = folder + "/Data-20260302-090000.Bak";
        QCOMPARE(readAll(copy), readAll(generations()[0].path));
        QCOMPARE(Generations::list(folder).size(), 1);
        return;
    }
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.last().text, "备份成功！\n" + said.arg(QDir::toNativeSeparators(folder)) + "，这次备份只保存在本机。");
    QVERIFY(rec.last().icon == MsgIcon::Warning);
}

void TestGenerations::automaticOncePerDay()
{
    Fixture f;
    MessageRecorder rec;
    qputenv("KORVEL_BACKUP_AUTO", "signin");
    QLabel line;
    AutoBackup autoBackup(&line);
    QSignalSpy done(&autoBackup, &AutoBackup::finished);
    Clock::setFixed(at("2026-03-02 08:30"));
    QVERIFY(AutoBackup::due());
    autoBackup.signedIn("王五");
    QVERIFY(line.text().startsWith("自动备份：正在备份"));
    autoBackup.wait();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toBool(), true);
    QCOMPARE(line.text(), QString("自动备份已完成（08:30）"));
    QCOMPARE(generations().size(), 1);
    QCOMPARE(generations()[0].who, QString("王五"));
    QCOMPARE(DataFile::verifyFile(f.path("Backup/Data.Bak"), "$Mirtal$"), QString());
    QVERIFY(!AutoBackup::due());
    // The next sign-in of the day makes none; the next day's first does.
    autoBackup.signedIn("赵六");
    autoBackup.wait();
    QCOMPARE(done.size(), 1);
    Clock::setFixed(at("2026-03-03 08:00"));
    autoBackup.signedIn("赵六");
    autoBackup.wait();
    QCOMPARE(done.size(), 2);
    QCOMPARE(generations().size(), 2);
    QVERIFY(rec.messages().isEmpty()); // no box: it is said in the status bar
}

void TestGenerations::automaticFailureSaidAndRetried()
{
    Fixture f;
    qputenv("KORVEL_BACKUP_AUTO", "signin");
    writeAll(f.path("Backup"), "not a folder"); // the backup folder cannot be made
    QLabel line;
    AutoBackup autoBackup(&line);
    QSignalSpy done(&autoBackup, &AutoBackup::finished);
    Clock::setFixed(at("2026-03-02 08:30"));
    autoBackup.signedIn("王五");
    autoBackup.wait();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toBool(), false);
    QVERIFY(line.text().startsWith("自动备份失败："));
    QVERIFY(line.text().contains("Backup")); // the reason names what failed
    QVERIFY(AutoBackup::due());
    // Mended, the next chance makes it.
    QFile::remove(f.path("Backup"));
    autoBackup.signedIn("王五");
    autoBackup.wait();
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[1][0].toBool(), true);
    QCOMPARE(generations().size(), 1);
}

void TestGenerations::automaticAtClose()
{
    Fixture f;
    qputenv("KORVEL_BACKUP_AUTO", "close");
    QLabel line;
    AutoBackup autoBackup(&line);
    Clock::setFixed(at("2026-03-02 17:30"));
    autoBackup.signedIn("王五"); // not at a sign-in
    autoBackup.wait();
    QVERIFY(generations().isEmpty());
    autoBackup.closing("王五"); // returns when the backup is made
    QCOMPARE(generations().size(), 1);
    QCOMPARE(line.text(), QString("自动备份已完成（17:30）"));
}

QTEST_MAIN(TestGenerations)
#include "test_generations.moc"
