#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// Rules of the bid windows that need no window: the task list's countdown, the search
// window's field list and the summary's kinds of person.
namespace BidRules {
// The countdown as days left, 0 (the opening day) to 7; -1 for no value or any other.
int CountDownDays(const QVariant &value);
// What the countdown cell shows: "标" on the opening day, "天" for 1 to 7 days (the
// picture holds the number), the value itself otherwise.
QString CountDownText(const QVariant &value);

// The search window's field list, in order, and the column a choice searches (empty if none).
QStringList SearchChoices();
QString SearchColumn(int choice);

// The summary's kinds of person, in the order of its list: the entry, the column naming
// the person and the kind's fixed template.
struct PersonKind {
    QString entry;
    QString column;
    QString templ;
};
const QList<PersonKind> &PersonKinds();
// The fixed template of a kind, e.g. "Report\业务主办人投标项目汇总表.fr3"; empty for no kind.
QString SummaryTemplate(int kind);
} // namespace BidRules
