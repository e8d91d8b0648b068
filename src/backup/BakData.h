#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <functional>

class DataFileMark;
namespace BackupCrypt {
struct OfficeKey;
}
class QSqlDatabase;
class QTreeWidget;
class QLabel;

namespace BakData {
enum class RestoreResult;
// done/total of the current step; called between steps, so a handler may process events.
using Progress = std::function<void(qint64 done, qint64 total)>;
} // namespace BakData

// Keeps one backup of the data file in Backup/Data.Bak and restores it; lists the dated
// generations kept beside it, restores or checks any of them, and sets the passphrase.
class TFrmBakData : public QDialog {
    Q_OBJECT
public:
    // who: the user signed in, noted with each generation made here.
    explicit TFrmBakData(QWidget *parent = nullptr, const QString &who = {});
    ~TFrmBakData() override;

    void BtnBakupClick();
    void BtnRenewClick();
    void BtnRenewGenClick(); // restores the chosen generation
    void BtnVerifyClick();   // checks the chosen generation
    void BtnPassClick();     // sets the backup passphrase
    void refreshList();

private:
    std::function<void(qint64, qint64)> progressFor(const QString &label);
    void endProgress();
    bool askRestore();
    void finishRestore(BakData::RestoreResult result, const QStringList &others, const QString &error, bool why);
    // Runs restore with the progress window and the exceptions handled, then says the outcome.
    using RestoreRun =
        std::function<BakData::RestoreResult(const BakData::Progress &, QStringList *others, QString *error)>;
    void runRestore(bool sayWhy, const RestoreRun &restore);
    void showSettings();
    class QProgressDialog *m_progress = nullptr;
    QString m_who;
    QTreeWidget *m_list = nullptr;
    QLabel *m_crypt = nullptr;
};

namespace BakData {

// Writes a consistent snapshot of db to dest: copied page by page into a temporary
// file beside dest, flushed, then renamed over dest, so a failure leaves dest as it was.
bool backupDatabase(QSqlDatabase db, const QString &dest, const Progress &progress, QString *error);
// As backupDatabase, and encrypts the same snapshot for key into encDest (through a
// temporary file beside it) while the pages are copied, on a second thread; from the
// finished copy after it when the file's bytes are no snapshot (WAL mode, a memory map, or
// written meanwhile). Both take their names only when both are whole; a failure leaves neither.
bool backupEncrypted(QSqlDatabase db, const QString &dest, const QString &encDest, const BackupCrypt::OfficeKey &key,
                     const Progress &progress, QString *error);
// A temporary name beside dest that no other backup uses: two PCs backing up into one
// folder at once never write into the same file. Generations sweeps those left behind.
QString tempBeside(const QString &dest);
// Flushes tmp and renames it over dest, which readers see old or new, never half.
bool putInPlace(const QString &tmp, const QString &dest, QString *error);
// Replaces dest by a copy of source the same way (temporary file beside dest, flush, rename).
bool replaceFile(const QString &source, const QString &dest, const Progress &progress, QString *error);

// NotOwner: on a server, only the database's owner may replace its tables. Unsure: this
// account may not lock the data file's use mark (named in *error), so another copy may
// be using the file unseen.
enum class RestoreResult { Done, NoBackup, InUse, NotOwner, Failed, Unsure };
// The one restore: takes the data file's mark exclusively (InUse, with the other copies
// in *others, when it cannot), closes the program's connection, checks that backup is a
// whole data file of ours that our password opens, keeps the current file under keepAs
// when given (a hard link: its bytes are not touched), and replaces the data file with
// replaceFile. Any failure leaves the data file as it was.
RestoreResult restore(DataFileMark &mark, const QString &backup, const QString &dataFile, const Progress &progress,
                      QStringList *others, QString *error, const QString &keepAs = {});

// Server mode (KORVEL_DATABASE names a PostgreSQL database): the backup is a pg_dump
// archive in custom format; a restore reads only its rows (nothing of it runs) and writes
// them in one transaction.
QString serverBackupFile(); // Backup/Data.dump
// The PostgreSQL client program (pg_dump, pg_restore) that is not on PATH, or empty.
QString missingServerTool();
// Dumps the database at uri into dest: written beside it, checked as a restore would
// check it, then renamed over dest, so a failure leaves the previous backup as it was.
// The password travels to pg_dump in its environment, never on its command line.
bool backupServer(const QString &uri, const QString &dest, const Progress &progress, QString *error);
// Empty when dump is an archive of our data set (its rows are those of every table of ours
// and no other, with values of their columns' kinds, and its format row is this version's
// or an older one), else why not. *rows, when given, receives each table's row count.
QString checkServerDump(const QString &dump, QList<QPair<QString, qint64>> *rows = nullptr);
// Checks dump as above and puts its rows in place of those of our tables at uri in one
// transaction (I_SysUser stays as it is: users are the server's roles); the tables keep
// their owner and grants. A failure leaves the database as it was and says why in *error.
// NoBackup when dump does not exist. Closes the program's connection first. InUse, with
// the other copies of the program connected to the database in *others, while there are.
RestoreResult restoreServer(const QString &uri, const QString &dump, const Progress &progress, QStringList *others,
                            QString *error);

// What "start again" does after a restore. The default ends the event loops and starts
// the program file anew; tests put a recorder in its place.
void setRestartHook(std::function<void()> hook); // empty: the default
void restartProgram();
} // namespace BakData
