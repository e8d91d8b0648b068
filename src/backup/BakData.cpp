#include "BakData.h"
#include "AppPaths.h"
#include "AutoBackup.h"
#include "BackupCrypt.h"
#include "BackupPass.h"
#include "DataCon.h"
#include "FileRows.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "Database.h"
#include "ErrorHandler.h"
#include "FileModes.h"
#include "Generations.h"
#include "Messages.h"
#include "Settings.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDriver>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char16_t kFailBackup[] = u"备份失败！";
const char16_t kFailRestore[] = u"恢复失败！";

void errorBox(const QString &text) { Messages::show(text, QStringLiteral("提示"), MsgIcon::Error); }

// Data reaches the disk before a rename makes it visible.
bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    // POSIX rename replaces the target atomically: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("cannot rename %1 to %2").arg(from, to);
        return false;
    }
    syncPath(QFileInfo(to).absolutePath());
    return true;
}

// A stale temporary file (or anything in its place) from an earlier attempt goes first.
bool clearTemp(const QString &tmp, QString *error)
{
    const QFileInfo info(tmp);
    if ((info.exists() || info.isSymLink()) && !QFile::remove(tmp)) {
        *error = QStringLiteral("cannot remove %1").arg(tmp);
        return false;
    }
    return true;
}

QString missingToolText(const QString &tool)
{
    return QStringLiteral(
               "\n未找到 PostgreSQL 客户端程序 %1：服务器模式的备份与恢复需要它，请安装 postgresql-client-15。")
        .arg(tool);
}

std::function<void()> &restartHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

namespace {
// Copies src page by page into the new file tmp with SQLite's backup API.
bool copyPages(sqlite3 *src, const QString &tmp, const BakData::Progress &progress, QString *error)
{
    // Made here with its mode, so SQLite opens a file that is ours and no wider readable.
    const int made = FileModes::createNew(tmp);
    if (made < 0) {
        *error = QStringLiteral("cannot create %1").arg(tmp);
        return false;
    }
    ::close(made);
    sqlite3 *dst = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    bool ok = rc == SQLITE_OK;
    bool writing = false;
    if (ok) {
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b != nullptr;
        if (ok) {
            // 1 MB of 4 KB pages per step keeps the window responsive on large files.
            do {
                rc = sqlite3_backup_step(b, 256);
                if (progress) {
                    const int total = sqlite3_backup_pagecount(b);
                    progress(total - sqlite3_backup_remaining(b), total);
                }
                // A write of the source's own connection inside a transaction the backup
                // runs in stays open until the backup ends: busy for good.
                writing = rc == SQLITE_BUSY && sqlite3_txn_state(src, "main") == SQLITE_TXN_WRITE;
            } while (!writing && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED));
            ok = rc == SQLITE_DONE;
            if (sqlite3_backup_finish(b) != SQLITE_OK)
                ok = false;
        }
        if (!ok)
            *error = writing ? QStringLiteral("the data changed through this connection during the backup")
                             : QString::fromUtf8(sqlite3_errmsg(dst));
    } else {
        *error = QStringLiteral("cannot create %1").arg(tmp);
    }
    if (sqlite3_close(dst) != SQLITE_OK)
        ok = false;
    return ok;
}

bool execOn(sqlite3 *db, const char *sql, QString *error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

QByteArray pragma(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return value;
}

// In rollback-journal mode the main file's bytes are one consistent snapshot while a read
// transaction is held; in WAL mode commits go on into the log beside it. A memory map
// could be set up by the backup's reads while the encryption reads: only without one.
bool fileIsSnapshot(sqlite3 *db)
{
    const QByteArray journal = pragma(db, "PRAGMA main.journal_mode").toLower();
    return !journal.isEmpty() && journal != "wal" && pragma(db, "PRAGMA main.mmap_size") == "0";
}
} // namespace

namespace BakData {
bool backupDatabase(QSqlDatabase db, const QString &dest, const Progress &progress, QString *error)
{
    sqlite3 *src = FileRows::handle(db);
    if (!src) {
        *error = QStringLiteral("the database is not open");
        return false;
    }
    const QString tmp = tempBeside(dest);
    if (!clearTemp(tmp, error))
        return false;
    const bool ok = copyPages(src, tmp, progress, error) && putInPlace(tmp, dest, error);
    if (!ok)
        QFile::remove(tmp);
    return ok;
}

bool backupEncrypted(QSqlDatabase db, const QString &dest, const QString &encDest, const BackupCrypt::OfficeKey &key,
                     const Progress &progress, QString *error)
{
    sqlite3 *src = FileRows::handle(db);
    if (!src) {
        *error = QStringLiteral("the database is not open");
        return false;
    }
    const QString tmp = tempBeside(dest), encTmp = tempBeside(encDest);
    if (!clearTemp(tmp, error) || !clearTemp(encTmp, error))
        return false;
    // Neither temporary file outlives this call unless it took its name, whatever throws.
    struct Leftovers {
        const QString &a, &b;
        ~Leftovers()
        {
            QFile::remove(a);
            QFile::remove(b);
        }
    } leftovers{tmp, encTmp};
    // One read transaction for the whole backup: the backup copies one snapshot without
    // starting over on others' saves, and in rollback-journal mode no connection commits
    // until it ends, so the file's bytes the encryption reads are that snapshot too. A
    // transaction the caller holds already serves for the copy alone.
    const bool held = sqlite3_get_autocommit(src) != 0;
    // Ends the transaction however this returns: left open, it would keep every later save
    // of this connection from being committed.
    struct EndRead {
        sqlite3 *db;
        void operator()() const
        {
            if (db && !sqlite3_get_autocommit(db) && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        ~EndRead() { (*this)(); }
    } endRead{held ? src : nullptr};
    // Reading the schema cookie is what takes the read lock (BEGIN alone defers it).
    if (held && !execOn(src, "BEGIN; PRAGMA main.schema_version", error))
        return false;
    if (held && sqlite3_txn_state(src, "main") != SQLITE_TXN_READ) {
        *error = QStringLiteral("cannot hold a snapshot of the data file");
        return false;
    }
    // Asked under the lock: another PC may have put the file into WAL mode just before.
    const bool overlap = held && fileIsSnapshot(src);
    sqlite3_file *file = nullptr;
    if (overlap && (sqlite3_file_control(src, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file)) {
        *error = QStringLiteral("cannot read the data file");
        return false;
    }
    // Every commit in rollback-journal mode counts up the file's change counter (bytes 24 to
    // 27). Read before and after with the size: when they differ, somebody wrote the file
    // under the lock, and the bytes the encryption read are no snapshot.
    const auto stampOf = [file]() -> QByteArray {
        char counter[4];
        sqlite3_int64 size = -1;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK
            || file->pMethods->xRead(file, counter, sizeof counter, 24) != SQLITE_OK)
            return {};
        return QByteArray(counter, sizeof counter) + QByteArray::number(size);
    };
    const QByteArray stamp = overlap ? stampOf() : QByteArray();
    bool encrypted = false;
    QString encError;
    std::atomic<bool> stop{false};
    std::thread encryption;
    struct Join {
        std::atomic<bool> &stop;
        std::thread &t;
        ~Join()
        {
            stop = true;
            if (t.joinable())
                t.join();
        }
    } join{stop, encryption};
    if (overlap) {
        sqlite3_int64 size = -1;
        file->pMethods->xFileSize(file, &size);
        // Read through SQLite's own handle: closing a second descriptor of the data file
        // would drop the locks SQLite holds on it. Its reads are positioned (pread) and the
        // file does not change while the transaction is held, so a second thread may read.
        // A failed copy stops the encryption at its next chunk.
        const BackupCrypt::Source read = [file, &stop](char *buf, qint64 n, qint64 at) -> qint64 {
            return !stop && file->pMethods->xRead(file, buf, int(n), at) == SQLITE_OK ? n : -1;
        };
        encryption = std::thread([&, read, size] {
            // An exception must not leave the thread: it would end the program.
            try {
                encrypted = size >= 0 && BackupCrypt::encryptInto(read, size, encTmp, key, &encError);
                if (size < 0)
                    encError = QStringLiteral("cannot read the data file");
            } catch (const std::exception &e) {
                encrypted = false;
                encError = QString::fromUtf8(e.what());
            }
        });
    }
    bool ok = copyPages(src, tmp, progress, error);
    if (!ok)
        stop = true;
    if (encryption.joinable())
        encryption.join();
    // Without a snapshot of the file, the finished copy is encrypted after it.
    const bool serial = !overlap || stamp.isEmpty() || stampOf() != stamp;
    if (held) {
        // A write through this connection while the backup ran (from a handler the progress
        // let run) falls inside the transaction and may have reached the file: the two
        // copies may then differ. The write is kept; the backup is not.
        const bool untouched = sqlite3_txn_state(src, "main") == SQLITE_TXN_READ;
        endRead();
        if (ok && !untouched) {
            ok = false;
            *error = QStringLiteral("the data changed through this connection during the backup");
        }
    }
    if (serial && ok) {
        QFile in(tmp);
        const auto read = [&in](char *buf, qint64 n, qint64) { return in.read(buf, n); };
        encrypted = in.open(QIODevice::ReadOnly) && BackupCrypt::encryptInto(read, in.size(), encTmp, key, &encError);
    }
    if (ok && !encrypted) {
        ok = false;
        *error = encError.isEmpty() ? QStringLiteral("cannot encrypt into %1").arg(encTmp) : encError;
    }
    // The generation first: should the backup not take its name, the generation goes again,
    // so both are there or neither.
    if (ok && putInPlace(encTmp, encDest, error)) {
        if (!putInPlace(tmp, dest, error)) {
            QFile::remove(encDest);
            ok = false;
        }
    } else {
        ok = false;
    }
    return ok;
}

QString tempBeside(const QString &dest)
{
    // One name per running program: its own leftover from an earlier try is cleared first,
    // another PC's file that is being written now is never touched.
    static const QString mine = QUuid::createUuid().toString(QUuid::Id128).left(16);
    return dest + QLatin1Char('.') + mine + QStringLiteral(".tmp");
}

bool putInPlace(const QString &tmp, const QString &dest, QString *error)
{
    if (!syncPath(tmp)) {
        *error = QStringLiteral("cannot flush %1").arg(tmp);
        return false;
    }
    return renameOver(tmp, dest, error);
}

bool replaceFile(const QString &source, const QString &dest, const Progress &progress, QString *error)
{
    const QString tmp = dest + QStringLiteral(".tmp");
    if (!clearTemp(tmp, error))
        return false;
    QFile in(source);
    QFile out;
    const int fd = FileModes::createNew(tmp);
    // The new file takes the place of the old one with its group and mode, so the accounts
    // that shared it keep it.
    struct stat old {};
    const bool keeps = fd >= 0 && ::stat(QFile::encodeName(dest).constData(), &old) == 0;
    if (fd < 0 || !in.open(QIODevice::ReadOnly) || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        || (keeps && !FileModes::apply(fd, {unsigned(old.st_mode & 07777), int(old.st_gid)}))) {
        if (fd >= 0 && !out.isOpen())
            ::close(fd);
        if (fd >= 0)
            QFile::remove(tmp);
        *error = QStringLiteral("cannot open %1 or %2").arg(source, tmp);
        return false;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buf(1 << 20, Qt::Uninitialized); // 1 MB per step, as the backup
    bool ok = true;
    while (ok) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = out.write(buf.constData(), n) == n;
        done += n;
        if (progress)
            progress(done, total);
    }
    ok = ok && done == total && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(source, tmp);
        QFile::remove(tmp);
        return false;
    }
    // A journal left beside the old file would be replayed into the new one.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(dest + QLatin1String(suffix));
    if (!renameOver(tmp, dest, error)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

RestoreResult restore(DataFileMark &mark, const QString &backup, const QString &dataFile, const Progress &progress,
                      QStringList *others, QString *error, const QString &keepAs)
{
    // Another copy of the program with the file open would go on writing into the
    // replaced file and lose it: only the one copy running may restore. The mark stays
    // exclusive until the new file has its name, so no copy starts on half of it.
    switch (mark.lockExclusive(others)) {
    case DataFileMark::Taken:
        break;
    case DataFileMark::InUse:
        return RestoreResult::InUse;
    case DataFileMark::Failed:
        *error = QStringLiteral("no lock can be taken on %1").arg(dataFile);
        return RestoreResult::Failed;
    case DataFileMark::Unsure:
        *error = mark.lockFile();
        return RestoreResult::Unsure;
    }
    struct Unmark {
        DataFileMark &m;
        ~Unmark() { m.unlockExclusive(); } // the file is whole again, old or new
    } unmark{mark};
    if (DataFrmCon)
        DataFrmCon->Close();
    if (!QFileInfo(backup).isFile())
        return RestoreResult::NoBackup;
    // Only a whole data file of this program that our database password opens
    // may replace the current one.
    *error = DataFile::verifyFile(backup, Settings::dbPassword());
    if (!error->isEmpty())
        return RestoreResult::Failed;
    if (!keepAs.isEmpty() && QFileInfo::exists(dataFile)
        && ::link(QFile::encodeName(dataFile).constData(), QFile::encodeName(keepAs).constData()) != 0) {
        *error = QStringLiteral("cannot keep %1 as %2").arg(dataFile, keepAs);
        return RestoreResult::Failed;
    }
    return replaceFile(backup, dataFile, progress, error) ? RestoreResult::Done : RestoreResult::Failed;
}

void setRestartHook(std::function<void()> hook) { restartHook() = std::move(hook); }

void restartProgram()
{
    if (restartHook()) {
        restartHook()();
        return;
    }
    // exit() leaves every event loop, the modal ones too, without the main window's question.
    QCoreApplication::exit(0);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, AppPaths::appDir());
}
} // namespace BakData

TFrmBakData::TFrmBakData(QWidget *parent, const QString &who) : QDialog(parent), m_who(who)
{
    setObjectName(QStringLiteral("FrmBakData"));
    setWindowTitle(QStringLiteral("数据备份或恢复"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(640, 448);

    auto *groupBak = new QGroupBox(QStringLiteral("数据备份"), this);
    groupBak->setObjectName(QStringLiteral("GroupBakup"));
    groupBak->setGeometry(8, 8, 391, 80);
    auto *btnBak = new QPushButton(QStringLiteral("数据备份"), groupBak);
    btnBak->setObjectName(QStringLiteral("BtnBakup"));
    btnBak->setGeometry(14, 30, 80, 28);
    auto *lblBak = new QLabel(QStringLiteral("数据备份--是将当前数据备份起来以防不测。"), groupBak);
    lblBak->setObjectName(QStringLiteral("LblBakup"));
    lblBak->setStyleSheet(QStringLiteral("color: blue"));
    lblBak->setGeometry(106, 30, 280, 28);

    auto *groupRenew = new QGroupBox(QStringLiteral("恢复备份"), this);
    groupRenew->setObjectName(QStringLiteral("GroupRenew"));
    groupRenew->setGeometry(8, 100, 391, 86);
    auto *btnRenew = new QPushButton(QStringLiteral("备份恢复"), groupRenew);
    btnRenew->setObjectName(QStringLiteral("BtnRenew"));
    btnRenew->setGeometry(14, 32, 80, 28);
    // Two lines with room between them: plain text would set them with no leading.
    const QString renewText = QStringLiteral("数据恢复--是将备份的数据库替换当前操作的数据\n库，这个操作带有危险性。");
    auto *lblRenew = new QLabel(QStringLiteral("<p style=\"line-height:150%\">%1</p>")
                                    .arg(renewText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))),
                                groupRenew);
    lblRenew->setTextFormat(Qt::RichText);
    lblRenew->setAccessibleName(renewText);
    lblRenew->setObjectName(QStringLiteral("LblRenew"));
    lblRenew->setStyleSheet(QStringLiteral("color: red"));
    lblRenew->setGeometry(106, 24, 280, 44);

    auto *groupSet = new QGroupBox(QStringLiteral("备份设置"), this);
    groupSet->setObjectName(QStringLiteral("GroupSettings"));
    groupSet->setGeometry(407, 8, 225, 178);
    auto *btnPass = new QPushButton(QStringLiteral("备份口令"), groupSet);
    btnPass->setObjectName(QStringLiteral("BtnPass"));
    btnPass->setGeometry(14, 30, 80, 28);
    m_crypt = new QLabel(groupSet);
    m_crypt->setObjectName(QStringLiteral("LblCrypt"));
    m_crypt->setGeometry(102, 30, 115, 28);
    const QString autoWhen = Settings::backupAuto();
    auto *lblAuto = new QLabel(autoWhen == QLatin1String("off")         ? QStringLiteral("自动备份：关闭")
                                   : autoWhen == QLatin1String("close") ? QStringLiteral("自动备份：每天最后退出时")
                                                                        : QStringLiteral("自动备份：每天首次登录时"),
                               groupSet);
    lblAuto->setObjectName(QStringLiteral("LblAuto"));
    lblAuto->setGeometry(14, 70, 205, 22);
    const QString second = Settings::backupCopyFolder();
    auto *lblSecond = new QLabel(QStringLiteral("第二备份位置："), groupSet);
    lblSecond->setGeometry(14, 96, 205, 22);
    auto *lblSecondPath = new QLabel(groupSet);
    lblSecondPath->setObjectName(QStringLiteral("LblSecond"));
    lblSecondPath->setGeometry(14, 118, 205, 44);
    lblSecondPath->setWordWrap(true);
    lblSecondPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSecondPath->setText(second.isEmpty() ? QStringLiteral("（未设置）") : QDir::toNativeSeparators(second));
    lblSecondPath->setToolTip(lblSecondPath->text());

    auto *groupGen = new QGroupBox(QStringLiteral("备份版本"), this);
    groupGen->setObjectName(QStringLiteral("GroupGenerations"));
    groupGen->setGeometry(8, 194, 624, 246);
    m_list = new QTreeWidget(groupGen);
    m_list->setObjectName(QStringLiteral("ListGenerations"));
    m_list->setGeometry(10, 22, 604, 180);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("备份人"),
                             QStringLiteral("加密"), QStringLiteral("检验")});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 110);
    m_list->setColumnWidth(3, 50);
    auto *btnRenewGen = new QPushButton(QStringLiteral("恢复所选"), groupGen);
    btnRenewGen->setObjectName(QStringLiteral("BtnRenewGen"));
    btnRenewGen->setGeometry(10, 208, 80, 28);
    auto *btnVerify = new QPushButton(QStringLiteral("检验备份"), groupGen);
    btnVerify->setObjectName(QStringLiteral("BtnVerify"));
    btnVerify->setGeometry(98, 208, 80, 28);
    auto *lblGen = new QLabel(QStringLiteral("每次备份都另存一份带日期的备份，旧的按规则逐步清理。"), groupGen);
    lblGen->setGeometry(190, 208, 424, 28);

    onSignal(btnBak, &QPushButton::clicked, this, [this] { BtnBakupClick(); });
    onSignal(btnRenew, &QPushButton::clicked, this, [this] { BtnRenewClick(); });
    onSignal(btnRenewGen, &QPushButton::clicked, this, [this] { BtnRenewGenClick(); });
    onSignal(btnVerify, &QPushButton::clicked, this, [this] { BtnVerifyClick(); });
    onSignal(btnPass, &QPushButton::clicked, this, [this] { BtnPassClick(); });
    showSettings();
    refreshList();
}

void TFrmBakData::showSettings()
{
    m_crypt->setText(BackupCrypt::officeKey() ? QStringLiteral("备份已加密") : QStringLiteral("备份未加密"));
}

void TFrmBakData::refreshList()
{
    m_list->clear();
    for (const Generations::Generation &g : Generations::list(Generations::folder())) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, g.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(1,
                      g.size < 1024 * 1024 ? QStringLiteral("%1 KB").arg((g.size + 1023) / 1024)
                                           : QStringLiteral("%1 MB").arg(double(g.size) / (1024 * 1024), 0, 'f', 1));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, g.who.isEmpty() ? QStringLiteral("—") : g.who);
        item->setText(3, g.encrypted ? QStringLiteral("是") : QStringLiteral("否"));
        item->setText(4,
                      g.checked.isValid()
                          ? QStringLiteral("已检验 %1").arg(g.checked.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                          : QStringLiteral("未检验"));
        item->setData(0, Qt::UserRole, g.path);
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

TFrmBakData::~TFrmBakData() = default;

std::function<void(qint64, qint64)> TFrmBakData::progressFor(const QString &label)
{
    endProgress();
    m_progress = new QProgressDialog(label, QString(), 0, 1000, this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setWindowTitle(windowTitle());
    m_progress->setWindowModality(Qt::WindowModal); // no second click while it runs
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumDuration(400);
    m_progress->setAutoClose(false);
    m_progress->setValue(0);
    return [p = m_progress](qint64 done, qint64 total) {
        p->setValue(total > 0 ? int(done * 1000 / total) : 0);
        QCoreApplication::processEvents();
    };
}

void TFrmBakData::endProgress()
{
    delete m_progress;
    m_progress = nullptr;
}

void TFrmBakData::BtnBakupClick()
{
    if (AutoBackup::running()) {
        Messages::info(QStringLiteral("自动备份正在进行，请稍后再试。"));
        return;
    }
    FileModes::makeDir(AppPaths::file(QStringLiteral("Backup")));
    const bool server = Database::isServer();
    // In server mode the backup is pg_dump's: say plainly when it is not installed.
    if (const QString missing = server ? BakData::missingServerTool() : QString(); !missing.isEmpty()) {
        errorBox(QString::fromUtf16(kFailBackup) + missingToolText(missing));
        return;
    }
    const QString dest = server ? BakData::serverBackupFile() : AppPaths::file(QStringLiteral("Backup/Data.Bak"));
    QString error;
    bool ok = false;
    bool made = false; // the generation too
    Generations::Added added;
    QString genError;
    try {
        const auto progress = progressFor(QStringLiteral("数据备份"));
        if (server) {
            ok = BakData::backupServer(Database::serverUri(), dest, progress, &error);
            made = ok && Generations::add(dest, m_who, &added, &genError);
        } else {
            made = Generations::backupData(DataFrmCon->ADOConData(), dest, m_who, progress, &added, &genError, &ok);
        }
    } catch (const std::exception &) {
        ok = false;
    }
    endProgress();
    if (ok) {
        QString note;
        if (!made)
            note = QStringLiteral("\n但没能另存带日期的备份版本（%1）。").arg(genError);
        else if (!added.secondPlace.isEmpty())
            note = QStringLiteral("\n%1，这次备份只保存在本机。").arg(added.secondPlace);
        refreshList();
        if (note.isEmpty())
            Messages::info(QStringLiteral("备份成功！"));
        else
            Messages::show(QStringLiteral("备份成功！") + note, QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    // Say why where the cause is plain: no room for a copy of the data file.
    QString why;
    const QStorageInfo disk(AppPaths::file(QStringLiteral("Backup")));
    if (!server && disk.isValid() && disk.bytesAvailable() < QFileInfo(AppPaths::dataFile()).size())
        why = QStringLiteral("\n备份所在的磁盘“%1”空间不足，原有的备份保持不变。").arg(disk.rootPath());
    errorBox(QString::fromUtf16(kFailBackup) + why);
}

bool TFrmBakData::askRestore()
{
    if (AutoBackup::running()) {
        Messages::info(QStringLiteral("自动备份正在进行，请稍后再试。"));
        return false;
    }
    return Messages::show(QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"), QStringLiteral("提示"),
                          MsgIcon::Question, MsgButtons::YesNo)
        == MsgAnswer::Yes;
}

void TFrmBakData::BtnRenewClick()
{
    if (!askRestore())
        return;
    const bool server = Database::isServer();
    if (const QString missing = server ? BakData::missingServerTool() : QString(); !missing.isEmpty()) {
        errorBox(QString::fromUtf16(kFailRestore) + missingToolText(missing));
        return;
    }
    // On a server the reason is the archive's fault or the server's own words.
    runRestore(server, [&](const BakData::Progress &progress, QStringList *others, QString *error) {
        return server
            ? BakData::restoreServer(Database::serverUri(), BakData::serverBackupFile(), progress, others, error)
            : BakData::restore(DataFrmCon->UseMark(), AppPaths::file(QStringLiteral("Backup/Data.Bak")),
                               AppPaths::dataFile(), progress, others, error);
    });
}

void TFrmBakData::runRestore(bool sayWhy, const RestoreRun &restore)
{
    // The progress window appears with the copying, after the checks.
    BakData::Progress progress = [this, shown = BakData::Progress()](qint64 done, qint64 total) mutable {
        if (!shown)
            shown = progressFor(QStringLiteral("备份恢复"));
        shown(done, total);
    };
    QStringList others;
    QString error;
    auto result = BakData::RestoreResult::Failed;
    try {
        result = restore(progress, &others, &error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    endProgress();
    finishRestore(result, others, error, sayWhy);
}

namespace {
// The generation chosen in the list, if any.
std::optional<Generations::Generation> chosen(QTreeWidget *list)
{
    const QTreeWidgetItem *item = list->currentItem();
    if (!item) {
        Messages::show(QStringLiteral("请先在列表中选择一个备份版本。"), QStringLiteral("提示"), MsgIcon::Information);
        return std::nullopt;
    }
    const QString path = item->data(0, Qt::UserRole).toString();
    for (const Generations::Generation &g : Generations::list(Generations::folder()))
        if (g.path == path)
            return g;
    errorBox(QStringLiteral("备份文件不存在，无法进行恢复?"));
    return std::nullopt;
}
} // namespace

void TFrmBakData::BtnRenewGenClick()
{
    const auto g = chosen(m_list);
    if (!g || !askRestore())
        return;
    if (g->server != Database::isServer()) {
        errorBox(QString::fromUtf16(kFailRestore)
                 + (g->server ? QStringLiteral("\n这是数据库服务器的备份，不能恢复到数据文件。")
                              : QStringLiteral("\n这是数据文件的备份，不能恢复到数据库服务器。")));
        return;
    }
    if (const QString missing = g->server ? BakData::missingServerTool() : QString(); !missing.isEmpty()) {
        errorBox(QString::fromUtf16(kFailRestore) + missingToolText(missing));
        return;
    }
    const QString passphrase = g->encrypted ? BackupPass::ask(false) : QString();
    if (g->encrypted && passphrase.isEmpty())
        return;
    // The reason of a generation's refusal (passphrase, damage, another office) is said.
    runRestore(true, [&](const BakData::Progress &progress, QStringList *others, QString *error) {
        return Generations::restore(*g, passphrase, progress, others, error);
    });
}

void TFrmBakData::BtnVerifyClick()
{
    const auto g = chosen(m_list);
    if (!g)
        return;
    const QString passphrase = g->encrypted ? BackupPass::ask(false) : QString();
    if (g->encrypted && passphrase.isEmpty())
        return;
    QList<QPair<QString, qint64>> rows;
    QString why;
    try {
        why = Generations::verify(*g, passphrase, &rows);
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    const QString name = QFileInfo(g->path).fileName();
    if (!why.isEmpty()) {
        errorBox(QStringLiteral("备份“%1”检验失败：\n%2").arg(name, why));
        return;
    }
    QStringList counts;
    for (const auto &[table, n] : rows)
        counts << QStringLiteral("%1：%2 行").arg(table).arg(n);
    refreshList();
    Messages::info(QStringLiteral("备份“%1”检验通过：可以打开，结构完整，数据格式正确。\n%2")
                       .arg(name, counts.join(QLatin1Char('\n'))));
}

void TFrmBakData::BtnPassClick()
{
    const bool had = BackupCrypt::officeKey().has_value();
    const QString passphrase = BackupPass::ask(true);
    if (passphrase.isEmpty())
        return;
    QString error;
    if (!BackupCrypt::setPassphrase(passphrase, &error)) {
        errorBox(QStringLiteral("备份口令没有设置：%1").arg(error));
        return;
    }
    showSettings();
    Messages::info(had ? QStringLiteral("备份口令已更改。以后的备份用新口令加密，以前的备份仍用原来的口令恢复。")
                       : QStringLiteral("备份口令已设置。以后的备份版本都将加密，恢复时需要输入这个口令。"));
}

void TFrmBakData::finishRestore(BakData::RestoreResult result, const QStringList &others, const QString &error,
                                bool why)
{
    switch (result) {
    case BakData::RestoreResult::Done:
        break;
    case BakData::RestoreResult::InUse:
        errorBox(
            QStringLiteral("数据文件正被另一个运行中的本程序使用%1，无法恢复。请先关闭它，再进行恢复。")
                .arg(others.isEmpty() ? QString() : QStringLiteral("（%1）").arg(others.join(QStringLiteral("；")))));
        return;
    case BakData::RestoreResult::NoBackup:
        errorBox(QStringLiteral("备份文件不存在，无法进行恢复?"));
        return;
    case BakData::RestoreResult::NotOwner:
        errorBox(QStringLiteral("只有数据库的所有者才能恢复备份。请以数据库所有者的身份登录后再进行恢复。"));
        return;
    case BakData::RestoreResult::Failed:
        errorBox(QString::fromUtf16(kFailRestore) + (why && !error.isEmpty() ? QLatin1Char('\n') + error : QString()));
        return;
    case BakData::RestoreResult::Unsure:
        errorBox(QStringLiteral("本账户不能锁定数据文件的使用标记“%1”，无法确认没有其他运行中的本程序在使用数据文件，"
                                "无法恢复。请让管理员检查数据文件夹的权限。")
                     .arg(QDir::toNativeSeparators(error)));
        return;
    }
    Messages::info(QStringLiteral("恢复成功，软件将重新启动！"));
    BakData::restartProgram();
}
