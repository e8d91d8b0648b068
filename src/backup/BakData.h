#pragma once
#include <QDialog>
#include <functional>

class DataFileMark;
class QSqlDatabase;

// Keeps one backup of the data file in Backup/Data.Bak and restores it.
class TFrmBakData : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBakData(QWidget *parent = nullptr);
    ~TFrmBakData() override;

    void BtnBakupClick();
    void BtnRenewClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void(qint64, qint64)> progressFor(const QString &label);
    void endProgress();
    class QProgressDialog *m_progress = nullptr;
};

extern TFrmBakData *FrmBakData;

namespace BakData {
// done/total of the current step; called between steps, so a handler may process events.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes a consistent snapshot of db to dest: copied page by page into a temporary
// file beside dest, flushed, then renamed over dest, so a failure leaves dest as it was.
bool backupDatabase(QSqlDatabase db, const QString &dest, const Progress &progress, QString *error);
// Replaces dest by a copy of source the same way (temporary file beside dest, flush, rename).
bool replaceFile(const QString &source, const QString &dest, const Progress &progress, QString *error);

enum class RestoreResult { Done, NoBackup, InUse, Failed };
// The one restore: takes the data file's mark exclusively (InUse, with the other copies
// in *others, when it cannot), closes the program's connection, checks that backup is a
// whole data file of ours that our password opens, keeps the current file under keepAs
// when given (a hard link: its bytes are not touched), and replaces the data file with
// replaceFile. Any failure leaves the data file as it was.
RestoreResult restore(DataFileMark &mark, const QString &backup, const QString &dataFile, const Progress &progress,
                      QStringList *others, QString *error, const QString &keepAs = {});

// What "start again" does after a restore. The default ends the event loops and starts
// the program file anew; tests put a recorder in its place.
void setRestartHook(std::function<void()> hook); // empty: the default
void restartProgram();
} // namespace BakData
