#pragma once
#include "BakData.h"
#include "Generations.h"
#include <QObject>
#include <QPointer>

class QLabel;
class QThread;

// The automatic backup: once a day, at the first sign-in or at the last close of the day
// (KORVEL_BACKUP_AUTO), made like the button's backup and kept as a generation. It runs in
// a thread of its own with its own connection, so the window goes on working; a line in
// the status bar shows its progress and says once why it failed. It is due again at the
// next chance while no generation of today exists.
class AutoBackup : public QObject {
    Q_OBJECT
public:
    explicit AutoBackup(QLabel *line, QObject *parent = nullptr);
    ~AutoBackup() override; // waits for a backup that still runs

    // True when no generation was made today.
    static bool due();
    // One backup made now in the calling thread (the program's connection is not used).
    static bool runNow(const QString &who, const BakData::Progress &progress, Generations::Added *added,
                       QString *error);
    // True while a backup of this program runs (the button waits for it).
    static bool running();

    void signedIn(const QString &who); // starts one when due and set for sign-in
    void closing(const QString &who);  // makes one when due and set for close; returns when done
    void start(const QString &who);    // starts one now, in the background
    void wait();                       // until the one running ends

signals:
    void finished(bool ok, const QString &said);

private:
    void show(const QString &text, bool fault = false);
    QPointer<QLabel> m_line;
    QThread *m_thread = nullptr;
};
