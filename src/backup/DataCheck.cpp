#include "DataCheck.h"
#include "AppPaths.h"
#include "BakData.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Messages.h"
#include "Settings.h"
#include "SqlFault.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataCheck {
namespace {
const char kMagic[] = "SQLite format 3"; // and its terminating zero: 16 bytes

quint32 be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

Finding found(Fault f, const QString &detail = {}) { return {f, detail}; }

// The 100-byte header read as bytes: is it ours, and is the file as long as it says?
Finding examineHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return found(Fault::DiskIo, QStringLiteral("无法读取文件"));
    const QByteArray h = f.read(100);
    const qint64 size = f.size();
    if (h.size() < 100) {
        // Shorter than a header: a copy cut short if what is there starts like ours.
        if (QByteArray(kMagic, 16).startsWith(h))
            return found(Fault::Damaged, QStringLiteral("文件不完整，只有 %1 字节").arg(size));
        return found(Fault::Foreign);
    }
    if (!h.startsWith(QByteArray(kMagic, 16)))
        return found(Fault::Foreign);
    const auto *u = reinterpret_cast<const uchar *>(h.constData());
    if (qint32(be32(u + 68)) != DataFile::ApplicationId)
        return found(Fault::Foreign);
    const quint32 pageSize = u[16] == 0 && u[17] == 1 ? 65536u : quint32(u[16]) << 8 | u[17];
    if (pageSize < 512 || (pageSize & (pageSize - 1)) || !DataFile::knownVersions(h))
        return found(Fault::Damaged, QStringLiteral("文件头已损坏"));
    if (const qint64 whole = DataFile::expectedSize(h); size < whole)
        return found(Fault::Damaged, QStringLiteral("文件不完整，应有 %1 字节，只有 %2 字节").arg(whole).arg(size));
    return {};
}

Finding fromCode(int rc, sqlite3 *db)
{
    const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    switch (SqlFault::kindOf(rc)) {
    case SqlFault::Kind::Damaged:
        return found(Fault::Damaged, QStringLiteral("内部结构错误：%1").arg(why));
    case SqlFault::Kind::DiskIo:
        return found(Fault::DiskIo, why);
    case SqlFault::Kind::Busy:
        return found(Fault::Locked);
    case SqlFault::Kind::ReadOnly:
        return found(Fault::ReadOnly);
    default:
        return found(Fault::Damaged, why);
    }
}

// The user marked the file read-only (root ignores the mark, we do not), or the file
// or its folder (where SQLite keeps its journal) refuses writing.
bool isReadOnly(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return false;
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    return !(st.st_mode & S_IWUSR) || ::access(name.constData(), W_OK) != 0 || ::access(dir.constData(), W_OK) != 0;
}

// Opened read-write only once the header says it is ours (a journal left by a crash is
// rolled back then, as SQLite does on every open). Nothing is written by the check.
Finding examineDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray uri = DataFile::openUri(path).toUtf8();
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    struct Closer {
        sqlite3 *&db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    if (rc != SQLITE_OK)
        return fromCode(rc, db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    // A write lock proves that no other program holds the file; it is given back unused.
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fromCode(rc, db);
    Finding result;
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const QString ok = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (ok != QLatin1String("ok"))
                result = found(Fault::Damaged, QStringLiteral("内部结构错误：%1").arg(ok.left(200)));
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && result.fault == Fault::None)
        result = fromCode(rc, db);
    if (result.fault == Fault::None) {
        st = nullptr;
        rc = sqlite3_prepare_v2(db, DataFile::FormatQuery, -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const int format = sqlite3_column_int(st, 0);
            if (format > DataFile::FormatVersion)
                result = found(Fault::Newer, QString::number(format));
        } else {
            result = found(Fault::Damaged, QStringLiteral("缺少系统信息表"));
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

QString nativeName(const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

QString backupPath() { return AppPaths::file(QStringLiteral("Backup/Data.Bak")); }

// A restore can mend the file itself; the other faults are mended elsewhere (a newer
// program, the file's permission, the other program), and a restore would lose data.
bool restoreMends(Fault f) { return f == Fault::Damaged || f == Fault::Foreign || f == Fault::DiskIo; }

QString sizeText(qint64 bytes)
{
    return bytes < 1024 * 1024 ? QStringLiteral("%1 KB").arg((bytes + 1023) / 1024)
                               : QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// Where the current file is kept when a restore replaces it: nothing is thrown away.
QString keepName(const QString &dataFile)
{
    return dataFile + QStringLiteral(".") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral(".bad");
}

std::function<void()> &endHook()
{
    static std::function<void()> hook;
    return hook;
}

void errorBox(const QString &text) { Messages::show(text, QStringLiteral("提示"), MsgIcon::Error); }

// The message of a fault, with the backup offered where one can mend it. True when the
// backup was restored.
bool tellAndOffer(const QString &text)
{
    const QString dataFile = AppPaths::dataFile();
    const QString backup = backupPath();
    if (!QFileInfo(backup).isFile() || !DataFile::verifyFile(backup, Settings::dbPassword()).isEmpty()) {
        errorBox(text + QStringLiteral("\n\n没有可用的备份文件，系统停止运行。"));
        return false;
    }
    const QFileInfo b(backup);
    const QString keep = keepName(dataFile);
    const QString offer = text
        + QStringLiteral("\n\n可以用备份文件“%1”（备份于 %2，大小 %3）恢复数据，备份之后所做的修改将不在其中；"
                         "现在的文件另存为“%4”。\n是否恢复？")
              .arg(nativeName(backup), b.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                   sizeText(b.size()), nativeName(keep));
    if (Messages::show(offer, QStringLiteral("提示"), MsgIcon::Error, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    QStringList others;
    QString error;
    switch (BakData::restore(DataFrmCon->UseMark(), backup, dataFile, {}, &others, &error, keep)) {
    case BakData::RestoreResult::Done:
        return true;
    case BakData::RestoreResult::InUse:
        errorBox(
            QStringLiteral("数据文件正被另一个运行中的本程序使用%1，无法恢复，系统停止运行。")
                .arg(others.isEmpty() ? QString() : QStringLiteral("（%1）").arg(others.join(QStringLiteral("；")))));
        return false;
    default:
        errorBox(QStringLiteral("恢复失败！数据文件没有改动，系统停止运行。"));
        return false;
    }
}
} // namespace

Finding examine(const QString &dataFile)
{
    Finding f = examineHeader(dataFile);
    if (f.fault != Fault::None)
        return f;
    if (isReadOnly(dataFile))
        return found(Fault::ReadOnly);
    return examineDatabase(dataFile);
}

QString faultText(const Finding &finding, const QString &dataFile)
{
    const QString name = nativeName(dataFile);
    switch (finding.fault) {
    case Fault::Damaged:
        return QStringLiteral("数据文件“%1”已损坏（%2），无法使用。").arg(name, finding.detail);
    case Fault::Foreign:
        return QStringLiteral("文件“%1”不是本系统的数据文件，系统没有改动它。").arg(name);
    case Fault::Newer:
        return QStringLiteral("数据文件“%1”由较新版本的本系统建立（数据格式 %2，这个版本只能使用格式 %3），"
                              "请用新版本打开它。")
            .arg(name, finding.detail)
            .arg(DataFile::FormatVersion);
    case Fault::ReadOnly:
        return QStringLiteral("数据文件“%1”是只读的，无法保存数据。请取消它的只读属性后再启动。").arg(name);
    case Fault::Locked:
        return QStringLiteral("数据文件“%1”正被其他程序锁定，无法使用。请关闭那个程序后再启动。").arg(name);
    case Fault::DiskIo:
        return QStringLiteral("读写数据文件“%1”时发生磁盘错误（%2）。").arg(name, finding.detail);
    case Fault::None:
        break;
    }
    return {};
}

bool atStartup()
{
    // A database server looks after its own files.
    if (DataFrmCon && DataFrmCon->IsServer())
        return true;
    const QString dataFile = AppPaths::dataFile();
    const Finding f = examine(dataFile);
    if (f.fault == Fault::None)
        return true;
    const QString text = faultText(f, dataFile);
    if (!restoreMends(f.fault)) {
        errorBox(text + QStringLiteral("\n\n系统停止运行。"));
        return false;
    }
    if (!tellAndOffer(text))
        return false;
    Messages::info(QStringLiteral("恢复成功！"));
    return examine(dataFile).fault == Fault::None;
}

void install()
{
    SqlFault::setHandler([](SqlFault::Kind kind) {
        const QString dataFile = AppPaths::dataFile();
        const Finding f = kind == SqlFault::Kind::DiskIo ? found(Fault::DiskIo, QStringLiteral("disk I/O error"))
                                                         : found(Fault::Damaged, QStringLiteral("运行中发现"));
        if (tellAndOffer(faultText(f, dataFile) + QStringLiteral("系统不再写入数据。"))) {
            Messages::info(QStringLiteral("恢复成功，软件将重新启动！"));
            BakData::restartProgram();
            return;
        }
        if (endHook())
            endHook()();
        else
            QCoreApplication::exit(1);
    });
}

void setEndHook(std::function<void()> hook) { endHook() = std::move(hook); }
} // namespace DataCheck
