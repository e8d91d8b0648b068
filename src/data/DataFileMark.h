#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class FileLock;

// Marks this copy's use of a data file, so that a restore in another copy does not
// pull the file from under it: a shared lock on "<data file>.lock" held for the life
// of the process, and a record naming the computer, user and process in
// "<data file>.users/". A restore takes the lock exclusively; a crash drops both.
class DataFileMark {
public:
    explicit DataFileMark(const QString &dataFile);
    ~DataFileMark();

    QString dataFile() const { return m_dataFile; }
    bool isHeld() const;

    enum HoldResult { Held, Restoring, Unavailable };
    // Shared use. While a restore holds the file exclusively, retries for up to waitMs
    // (processing events), then gives up with Restoring. Unavailable: no lock file can
    // be made or opened beside the data file, or its file system keeps no locks; the
    // copy then runs unmarked.
    HoldResult hold(int waitMs);

    enum ExclusiveResult { Taken, InUse, Failed, Unsure };
    // Exclusive use for a restore, from a shared hold or from none. InUse: another copy
    // holds the mark; *others then describes each copy that left a record. Failed: no
    // lock can be taken here at all. Unsure: the lock file is there but this account
    // may not lock it exclusively, so a copy may run unseen.
    ExclusiveResult lockExclusive(QStringList *others);
    // The lock file's path (for messages).
    QString lockFile() const;
    // Back to what was held before lockExclusive.
    void unlockExclusive();

    // The other copies holding the mark that left a record; stale records are removed.
    QStringList otherHolders() const;

private:
    void writeRecord();
    void openLock();

    QString m_dataFile;
    std::unique_ptr<FileLock> m_lock;
    std::unique_ptr<FileLock> m_record; // its handle, locked while this copy runs
    QString m_recordName;               // inside the records folder, held open while the record lives
    int m_recordDir = -1;
    int m_modeBefore = 0;
};
