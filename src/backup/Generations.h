#pragma once
#include "BakData.h"
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <memory>

class FileLock;

// Every backup is also kept under a dated name in Backup/ (Data-yyyyMMdd-HHmmss.Bak, or
// .dump on a server; ".enc" follows when it is encrypted). Data.Bak / Data.dump stay the
// latest. Old generations are thinned by a plain rule.
namespace Generations {
struct Rule {
    int days = 7;    // every generation of the last days (today counts)
    int weeks = 8;   // the newest of each of the last weeks (Monday to Sunday; this one counts)
    int months = 12; // the newest of each of the last months (this one counts)
};
Rule ruleFromSettings();

// Of the times a generation was made, those the rule keeps: the newest always, every one
// of the last rule.days days, the newest of each week and month in reach, and any made
// after now (a clock set back must not cost a backup).
QList<QDateTime> kept(QList<QDateTime> made, const QDateTime &now, const Rule &rule);

struct Generation {
    QString path;
    QDateTime made;
    qint64 size = 0;
    QString who;       // who made it; empty when not known
    QDateTime checked; // when it last passed "检验备份"; invalid: never
    bool server = false;
    bool encrypted = false;
};
// The generations in folder, newest first. Temporary files of an unfinished backup are
// not generations.
QList<Generation> list(const QString &folder);
QString folder(); // Backup/

// What became of a new generation.
struct Added {
    QString path;        // the generation, empty when none was made
    QString secondPlace; // why the copy to the second place failed, empty when it did not
};
// Keeps latest (a finished Data.Bak or Data.dump) as a generation made now by who:
// encrypted when the office has a backup passphrase, copied to the second place when one
// is set, then thins both folders. False, with *error, when no generation was made.
bool add(const QString &latest, const QString &who, Added *added, QString *error);
// Backs the data file open in db up into latest (Data.Bak) and keeps it as a generation as
// add does; an encrypted generation is made from the same snapshot while latest is taken.
// *taken: whether latest was made (the generation may still have failed). False, with
// *error, when either was not made.
bool backupData(QSqlDatabase db, const QString &latest, const QString &who, const BakData::Progress &progress,
                Added *added, QString *error, bool *taken);
// Removes what the rule does not keep from folder (and its notes).
void thin(const QString &folder, const QDateTime &now, const Rule &rule);

// Removes the temporary files a killed backup or check left in folder: only this program's
// names, only those untouched for kLeftoverSeconds and held by nobody, so a backup another
// PC is writing into a shared folder now stays. Each backup sweeps before it starts.
constexpr int kLeftoverSeconds = 600;
void sweep(const QString &folder);

// Copies file into folder under its name, then reads the copy back and compares it:
// empty when the copy is whole, else why not (in words for the user).
QString copyChecked(const QString &file, const QString &folder);

// A generation ready to be read: its own path when plain, else a decrypted copy in a
// temporary file of its own, locked while in use and removed by the destructor; copies
// left by a process that was killed are removed by the next opening. Asks nothing: the
// passphrase is given.
class Opened {
public:
    Opened(const Generation &g, const QString &passphrase);
    ~Opened();
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    bool ok() const { return m_error.isEmpty(); }
    QString path() const { return m_path; }
    QString error() const { return m_error; }

private:
    QString m_path, m_temp, m_error;
    std::unique_ptr<FileLock> m_lock;
};

// Checks a generation completely without restoring it: decrypts, checks it as a restore
// would, and counts the rows of each table. Empty when whole (then noted as checked).
QString verify(const Generation &g, const QString &passphrase, QList<QPair<QString, qint64>> *rows);

// Restores a generation through the one restore of its storage.
BakData::RestoreResult restore(const Generation &g, const QString &passphrase, const BakData::Progress &progress,
                               QStringList *others, QString *error);
} // namespace Generations
