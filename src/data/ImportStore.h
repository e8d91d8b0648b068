#pragma once
#include "ImportRules.h"
#include <QSet>
#include <functional>

// Storing rows brought in from a spreadsheet into a set of the letter or the bid register:
// checked against the set first, then all stored in one transaction or none.
namespace ImportStore {
enum class Register { Letters, Bids };

const QList<ImportRules::Field> &fieldsOf(Register reg);

// What the set already holds that rows are checked against.
struct SetFacts {
    QSet<qint64> numbers; // letters: numbers in use
    qint64 highest = -1;  // letters: the highest number, -1 for none that counts on
    QSet<QString> names;  // project names
};
SetFacts factsOf(Register reg, int setId);

// Checks converted rows against the set and each other, filling in what the editor would:
// a letter without a number gets the next one after the highest of the set and the file.
// A row with a problem already keeps it; a project name the set (or an earlier row) holds
// is refused unless addSameNames.
void checkRows(Register reg, QList<ImportRules::RowValues> &rows, const SetFacts &facts, bool addSameNames);
// The reason for a project name that is there already (what checkRows puts in problem).
QString sameNameText(const QString &name);

// Stores every row in the set in one transaction. progress(rows done) is called now and
// then; when it returns false nothing is stored and the result is false. A failing
// statement is said as the data layer says it, everything is rolled back and it throws.
bool store(Register reg, int setId, const QList<QList<QPair<QString, QVariant>>> &rows,
           const std::function<bool(int)> &progress = {});
} // namespace ImportStore
