#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class Dataset;

// Letter numbers, unique within a set even when several users save letters at once:
// the number is checked and the letter inserted inside one write transaction, and the
// (ItemID, RefNumber) unique index refuses whatever slips past that on a server.
namespace LetterNumbers {
// The next number of the rows of table whose keyColumn equals keyValue: the highest
// numberColumn plus one, or empty when there are no rows. When the highest stored
// number is not a whole number the result is empty and *unreadable holds it.
QString Next(const QString &table, const QString &keyColumn, const QString &numberColumn, const QString &keyValue,
             QString *unreadable = nullptr);
// The same for the letters of a set.
QString NextOfSet(qint64 itemId, QString *unreadable = nullptr);

struct Result {
    enum Outcome {
        Stored,     // stored with the number asked for
        Renumbered, // the proposed number was taken meanwhile: stored with number
        Taken,      // a typed number is in use: nothing stored
    } outcome = Stored;
    qint64 number = 0; // the number stored (Taken: the one refused)
};

// Appends a letter of set itemId to list (a data set on R_RefList) with columns and
// the number, and posts it. proposed: the number was counted by the program, so one
// that another user took meanwhile is replaced by the set's next free number; a number
// the user typed is never changed. A failure of the data layer is said as usual and
// throws; the list then holds no new row.
Result Store(Dataset *list, qint64 itemId, qint64 number, bool proposed,
             const QList<QPair<QString, QVariant>> &columns);

// What the clerk is told when a proposed number was taken meanwhile.
QString RenumberedText(qint64 proposed, qint64 stored);
// What refuses a typed number that is in use.
QString TakenText(qint64 number);
} // namespace LetterNumbers
