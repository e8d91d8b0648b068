#pragma once
#include "Rights.h"
#include <QDate>
#include <QList>
#include <QString>

// "今日提醒": what is due today and in the next days, read for the signed-in user. Every
// function here only reads, except the per-user choice whether the list opens at sign-in.
namespace ReminderStore {
// The windows of days the groups look at (the office's settings, see Settings).
struct Days {
    int ahead = 7;     // tenders opening and bonds due within this many days
    int undecided = 3; // unconfirmed projects opening within this many days
    int lapsing = 3;   // letters lapsing within this many days
    int lapsed = 7;    // letters lapsed at most this many days ago and not voided
    static Days fromSettings();
};

enum class Group {
    OpeningToday,  // confirmed projects opening today
    OpeningSoon,   // confirmed projects opening after today, within Days::ahead
    Undecided,     // projects not yet confirmed opening within Days::undecided
    BondOverdue,   // bonds due before today, not refunded
    BondDue,       // bonds due today to Days::ahead, not refunded
    LetterLapsing, // letters lapsing today to Days::lapsing, not voided
    LetterLapsed,  // letters lapsed 1 to Days::lapsed days ago, not voided
};
inline constexpr int GroupCount = 7;

// One line: the row it stands for and what the window shows of it.
struct Item {
    Group group = {};
    qint64 id = 0;    // the row's key: B_BidList.ID, B_Bond.ID or R_RefList.ID
    qint64 bidId = 0; // a bond's project
    int setId = 0;    // the account set of the project or letter (0 for a bond)
    int setYear = 0;
    QString setName;
    QString number;    // project code or letter number
    QString title;     // project name
    QDate date;        // opening, due or lapse date
    QString time;      // opening time of a tender
    double amount = 0; // a bond's amount
    int days = 0;      // date minus today (negative: past)
};

struct Reminders {
    QList<Item> items; // by group, then date
    int count(Group g) const;
    bool isEmpty() const { return items.isEmpty(); }
};

// The groups the holder of rights may see, as of today. Reads only.
bool mayView(const Permissions &rights, Group g);
Reminders build(const Permissions &rights, const QDate &today, const Days &days);

// Whether the list opens after user name signs in (the stored per-user tick; shown unless
// turned off).
bool showAtSignIn(const QString &name);
// Stores the tick for user name (on a server only the signed-in user's own). False when it
// could not be stored; the reason has been said once.
bool setShowAtSignIn(const QString &name, bool show);
} // namespace ReminderStore
