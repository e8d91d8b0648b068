/*
 * Keeps dated copies ("generations") of each finished backup in the Backup folder, lists them,
 * thins them by a days/weeks/months rule, and reads, checks or restores one. add and backupData
 * each name a new generation with newName, encrypt it, hard-link it or copy it, then hand it to
 * keep. keep writes its note, copies it to the second place with copyChecked and thins both
 * folders. Each generation can have a ".info" note beside it recording who made it and when it
 * last passed verify. An encrypted generation is read through Opened, whose locked temporary copy
 * is why sweep has to check locks before removing leftovers.
 */
#include "Generations.h"
#include "AppPaths.h"
#include "BackupCrypt.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataCopy.h"
#include "Database.h"
#include "FileLock.h"
#include "FileModes.h"
#include "Settings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {
// Capture 1 is the yyyyMMdd-HHmmss stamp, 2 the optional same-second number, 3 "Bak" or "dump", 4
// ".enc" when present; a trailing ".info" or ".tmp" makes a name fail to match.
const QRegularExpression &namePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^Data-(\d{8}-\d{6})(?:-(\d+))?\.(Bak|dump)(\.enc)?$)"));
    return re;
}

QString infoOf(const QString &path) { return path + QStringLiteral(".info"); }

// dayOfWeek is 1 for Monday, so a Thursday (4) goes back 3 days and a Monday stays put.
QDate weekOf(const QDate &d) { return d.addDays(1 - d.dayOfWeek()); }
QDate monthOf(const QDate &d) { return QDate(d.year(), d.month(), 1); }

// The note beside a generation: who made it, when it last passed its check.
struct Note {
    QString who;
    QDateTime checked;
};

// A missing or unreadable note gives an empty who and an invalid checked. Lines are split at their
// first '=', values are percent-decoded, and other keys are ignored.
Note readNote(const QString &path)
{
    Note n;
    QFile f(infoOf(path));
    if (!f.open(QIODevice::ReadOnly))
        return n;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = line.left(eq), value = QByteArray::fromPercentEncoding(line.mid(eq + 1));
        if (key == "who")
            n.who = QString::fromUtf8(value);
        else if (key == "checked")
            n.checked = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
    }
    return n;
}

// The note is written to a sibling ".tmp" and only then put in place, so a reader sees the old
// note or the new one, never half of one; false when any step fails.
bool writeNote(const QString &path, const Note &n)
{
    const QString info = infoOf(path), tmp = info + QStringLiteral(".tmp");
    QFile::remove(tmp);
    const int fd = FileModes::createNew(tmp);
    QFile out;
    // Once open with AutoCloseHandle the QFile owns fd; only when open fails must the descriptor
    // be closed here.
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // Percent-encoding keeps a newline or '=' in the name from breaking the one-key-per-line
    // format that readNote splits.
    out.write("who=" + QUrl::toPercentEncoding(n.who) + '\n');
    if (n.checked.isValid())
        out.write("checked=" + n.checked.toString(Qt::ISODate).toUtf8() + '\n');
    const bool ok = out.flush();
    out.close();
    QString error;
    return ok && BakData::putInPlace(tmp, info, &error);
}

// A name for a generation made at when that no file in folder has yet.
QString newName(const QString &folder, const QDateTime &when, bool server, bool encrypted)
{
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString ext = QLatin1String(server ? ".dump" : ".Bak") + QLatin1String(encrypted ? ".enc" : "");
    QString name = QStringLiteral("Data-%1%2").arg(stamp, ext);
    // The first generation of a second takes the bare stamp, the next "-2", then "-3", and so on
    // until a name is free.
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = QStringLiteral("Data-%1-%2%3").arg(stamp).arg(n).arg(ext);
    return folder + QLatin1Char('/') + name;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        // An empty read before atEnd means a read failed; without this check the loop could spin
        // forever on a file that stops returning data.
        if (x.isEmpty() || x != y)
            return false;
    }
    // Sizes matched already, but this confirms b was read to its end as well.
    return fb.atEnd();
}
} // namespace

namespace Generations {
Rule ruleFromSettings() { return {Settings::backupDays(), Settings::backupWeeks(), Settings::backupMonths()}; }

QList<QDateTime> kept(QList<QDateTime> made, const QDateTime &now, const Rule &rule)
{
    std::sort(made.begin(), made.end(), std::greater<>());
    const QDate today = now.date();
    // With days = 7 this is six days before today, so today plus the six days before it count.
    const QDate firstDay = today.addDays(1 - rule.days);
    // With weeks = 8 this is the Monday seven weeks (49 days) before this week's Monday.
    const QDate firstWeek = weekOf(today).addDays(-7 * (rule.weeks - 1));
    // With months = 12 this is the first of the month eleven months back.
    const QDate firstMonth = monthOf(today).addMonths(1 - rule.months);
    QSet<QDate> weeks, months;
    QList<QDateTime> keep;
    for (const QDateTime &t : made) {
        const QDate d = t.date();
        // Newest first: the first seen of a week or month is its newest.
        const bool newestOfWeek = !weeks.contains(weekOf(d));
        const bool newestOfMonth = !months.contains(monthOf(d));
        weeks.insert(weekOf(d));
        months.insert(monthOf(d));
        // keep.isEmpty() holds only for the first, newest time, so the newest is always kept
        // whatever the rule says.
        if (keep.isEmpty() || t > now || (rule.days > 0 && d >= firstDay)
            || (rule.weeks > 0 && newestOfWeek && weekOf(d) >= firstWeek)
            || (rule.months > 0 && newestOfMonth && monthOf(d) >= firstMonth))
            keep << t;
    }
    return keep;
}

QString folder() { return AppPaths::file(QStringLiteral("Backup")); }

QList<Generation> list(const QString &dir)
{
    QList<Generation> out;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &f : files) {
        const auto m = namePattern().match(f.fileName());
        if (!m.hasMatch())
            continue;
        Generation g;
        g.path = f.absoluteFilePath();
        // Only the stamp sets made; the same-second number is left to the sort below.
        g.made = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        g.size = f.size();
        g.server = m.captured(3) == QLatin1String("dump");
        g.encrypted = !m.captured(4).isEmpty();
        const Note n = readNote(g.path);
        g.who = n.who;
        g.checked = n.checked;
        out << g;
    }
    // Newest first; two of the same second by their number.
    std::stable_sort(out.begin(), out.end(), [](const Generation &a, const Generation &b) {
        return a.made != b.made              ? a.made > b.made
            : a.path.size() != b.path.size() ? a.path.size() > b.path.size()
                                             : a.path > b.path;
    });
    return out;
}

void thin(const QString &dir, const QDateTime &now, const Rule &rule)
{
    const QList<Generation> all = list(dir);
    QList<QDateTime> made;
    for (const Generation &g : all)
        made << g.made;
    QList<QDateTime> keep = kept(made, now, rule);
    // Generations of one second share a time: each kept time keeps one of them.
    for (const Generation &g : all) {
        // removeOne takes one matching time per kept entry; list is newest first, so the
        // highest-numbered generation of a second is the one that survives.
        if (keep.removeOne(g.made))
            continue;
        QFile::remove(g.path);
        QFile::remove(infoOf(g.path));
    }
}

QString copyChecked(const QString &file, const QString &dir)
{
    const QString shown = QDir::toNativeSeparators(dir);
    // An empty result means success; every other result is a message for the user.
    if (!QFileInfo(dir).isDir())
        return QStringLiteral("第二备份位置“%1”不存在或没有连接").arg(shown);
    const QString dest = dir + QLatin1Char('/') + QFileInfo(file).fileName();
    QString error;
    if (!BakData::replaceFile(file, dest, {}, &error)) {
        const QStorageInfo disk(dir);
        // After a failed copy the cause is guessed in order: a read-only or unwritable folder,
        // then too little free space.
        if (disk.isReadOnly() || ::access(QFile::encodeName(dir).constData(), W_OK) != 0)
            return QStringLiteral("无法写入第二备份位置“%1”（只读或没有权限）").arg(shown);
        // A file system of no size (such as /proc) is not full but refuses files.
        if (disk.isValid() && disk.bytesTotal() > 0 && disk.bytesAvailable() < QFileInfo(file).size())
            return QStringLiteral("第二备份位置“%1”空间不足").arg(shown);
        return QStringLiteral("无法写入第二备份位置“%1”（只读或没有权限）").arg(shown);
    }
    // The copy is read back byte for byte; a copy that differs is removed rather than left as a
    // false backup.
    if (!sameBytes(file, dest)) {
        QFile::remove(dest);
        return QStringLiteral("复制到第二备份位置“%1”的文件与原文件不一致，已删除").arg(shown);
    }
    return {};
}

namespace {
// Notes who made the new generation at path, copies it to the second place and thins.
void keep(const QString &path, const QString &who, const QDateTime &now, Added *added)
{
    writeNote(path, {who, {}});
    added->path = path;
    const Rule rule = ruleFromSettings();
    // The second place is swept before the copy and thinned only when the copy succeeded. The
    // Backup folder is thinned in every case, with the same now and rule.
    if (const QString second = Settings::backupCopyFolder(); !second.isEmpty()) {
        sweep(second);
        added->secondPlace = copyChecked(path, second);
        if (added->secondPlace.isEmpty())
            thin(second, now, rule);
    }
    thin(folder(), now, rule);
}
} // namespace

bool add(const QString &latest, const QString &who, Added *added, QString *error)
{
    *added = {};
    // Sweeping before the name is chosen clears the leftovers of a killed backup first.
    sweep(folder());
    const QDateTime now = Clock::now();
    const bool server = latest.endsWith(QLatin1String(".dump"));
    std::optional<BackupCrypt::OfficeKey> key;
    // Not knowing whether the office encrypts, no generation is made rather than a plain one.
    if (!BackupCrypt::readOfficeKey(&key, error))
        return false;
    const QString path = newName(folder(), now, server, key.has_value());
    // With a key the generation is an encrypted copy. Without one it is a hard link to latest, or
    // a full copy through replaceFile when the link fails; only a failure of both returns false.
    if (key) {
        if (!BackupCrypt::encryptFile(latest, path, *key, error))
            return false;
    } else if (::link(QFile::encodeName(latest).constData(), QFile::encodeName(path).constData()) != 0
               && !BakData::replaceFile(latest, path, {}, error)) {
        // A hard link costs nothing: the latest is replaced by a rename, never written in place.
        return false;
    }
    keep(path, who, now, added);
    return true;
}

bool backupData(QSqlDatabase db, const QString &latest, const QString &who, const BakData::Progress &progress,
                Added *added, QString *error, bool *taken)
{
    *added = {};
    std::optional<BackupCrypt::OfficeKey> key;
    QString keyError;
    // Both a failed key read and no key take the plain path. add then reads the key again, so a
    // key that cannot be read still ends with no generation and add's error.
    if (!BackupCrypt::readOfficeKey(&key, &keyError) || !key) {
        // A plain generation is a link to the backup; an unknown key makes none (add says why).
        *taken = BakData::backupDatabase(db, latest, progress, error);
        return *taken && add(latest, who, added, error);
    }
    sweep(folder()); // add sweeps on the plain path
    const QDateTime now = Clock::now();
    // With a key, backupEncrypted writes latest and the encrypted generation from one snapshot, so
    // the generation gets its name before the backup starts.
    const QString path = newName(folder(), now, false, true);
    *taken = BakData::backupEncrypted(db, latest, path, *key, progress, error);
    if (*taken)
        keep(path, who, now, added);
    return *taken;
}

namespace {
// The temporary files of this program in a backup folder: the latest's and a generation's
// (with its note), of this version and of earlier ones that used one fixed name, and the
// decrypted copies of a check or restore.
const QRegularExpression &leftoverPattern()
{
    // Matches, for example, "Data.Bak.tmp", "Data-<stamp>-2.Bak.enc.info.tmp", such a name with a
    // 16-hex-digit part before ".tmp", and the "Opened-….tmp" copies that Opened makes.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:Data(?:-\d{8}-\d{6}(?:-\d+)?)?\.(?:Bak|dump)(?:\.enc)?(?:\.info)?(?:\.[0-9a-f]{16})?|Opened-.+)\.tmp$)"));
    return re;
}
} // namespace

void sweep(const QString &dir)
{
    // Hidden files are listed too, so a leftover is found whatever the platform makes of its name.
    const QFileInfoList left = QDir(dir).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : left) {
        // Another PC's backup being written now into a shared folder is fresh: it stays.
        if (!leftoverPattern().match(f.fileName()).hasMatch()
            || f.lastModified().secsTo(QDateTime::currentDateTime()) < kLeftoverSeconds)
            continue;
        FileLock lock(f.filePath(), FileLock::Open::Existing);
        // A file is removed when this process takes the exclusive lock, or when heldElsewhere
        // reports no other holder. A file that cannot be opened, or that another process has
        // locked, stays.
        if (lock.isOpen() && (lock.tryLock(FileLock::Exclusive) || !lock.heldElsewhere()))
            QFile::remove(f.filePath());
    }
}

Opened::Opened(const Generation &g, const QString &passphrase)
{
    // A plain generation is read where it lies: no temporary copy is made, and the destructor
    // removes nothing.
    if (!g.encrypted) {
        m_path = g.path;
        return;
    }
    sweep(folder());
    // A name of its own: two PCs checking backups at once each read their own copy.
    m_temp = folder() + QStringLiteral("/Opened-%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    QString error;
    if (BackupCrypt::decryptFile(g.path, passphrase, m_temp, &error) == BackupCrypt::Opened::Done) {
        m_lock = std::make_unique<FileLock>(m_temp, FileLock::Open::Existing);
        // The shared lock makes another process's sweep, which needs the exclusive lock, leave
        // this copy alone while it is read.
        m_lock->tryLock(FileLock::Shared);
        m_path = m_temp;
    } else {
        // On failure m_path stays empty and ok() is false because m_error is set.
        m_error = error;
    }
}

Opened::~Opened()
{
    // The lock is released first, and only then is the temporary copy removed.
    m_lock.reset();
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

QString verify(const Generation &g, const QString &passphrase, QList<QPair<QString, qint64>> *rows)
{
    // rows is cleared at the start and again on any failure, so a caller never sees counts from a
    // check that did not pass.
    rows->clear();
    // o lives until the function returns, so the decrypted copy is removed only after the check
    // has finished with it.
    const Opened o(g, passphrase);
    if (!o.ok())
        return o.error();
    QString why;
    if (g.server) {
        why = BakData::checkServerDump(o.path(), rows);
    } else {
        QList<DataCopy::TableTotals> totals;
        if (DataCopy::check(o.path(), Settings::dbPassword(), &totals, &why))
            for (const DataCopy::TableTotals &t : totals)
                rows->append({t.table, t.rows});
    }
    if (!why.isEmpty()) {
        rows->clear();
        return why;
    }
    // A check that passes keeps the note's who and only updates checked.
    Note n = readNote(g.path);
    n.checked = Clock::now();
    writeNote(g.path, n);
    return {};
}

BakData::RestoreResult restore(const Generation &g, const QString &passphrase, const BakData::Progress &progress,
                               QStringList *others, QString *error)
{
    // NoBackup when the generation file is gone, before any decryption is tried.
    if (!QFileInfo(g.path).isFile())
        return BakData::RestoreResult::NoBackup;
    const Opened o(g, passphrase);
    if (!o.ok()) {
        *error = o.error();
        return BakData::RestoreResult::Failed;
    }
    // A server dump goes to the server's database; anything else replaces the local data file. In
    // both cases o is still open.
    if (g.server)
        return BakData::restoreServer(Database::serverUri(), o.path(), progress, others, error);
    return BakData::restore(DataFrmCon->UseMark(), o.path(), AppPaths::dataFile(), progress, others, error);
}
} // namespace Generations
