#pragma once
#include <QList>
#include <QString>
#include <array>

// The rights a user may hold. Each is stored as code "P<n>" in the user's permission
// text, n being the enumerator's value, so the order here is the stored order.
enum class Right {
    LetterView = 1,
    LetterModify,
    LetterFind,
    LetterPrint,
    LetterChart,
    LetterStaff,
    LetterSets,
    BidRegView,
    BidRegModify,
    BidRegPrint,
    BidAffirm,
    BidTaskView,
    BidBuildView,
    BidBuildModify,
    BidBuildFind,
    BidBuildPrint,
    BidBuildStats,
    BidStaff,
    BidSets,
    ChangePassword,
    ManageUsers,
    ManageRights,
    Backup,
    // Appended later: an older permission text lacks them, which refuses them.
    BidOutcomeView,   // outcomes, bonds, the bond ledger and the hit rate
    BidOutcomeModify, // recording outcomes and bonds
    ChangeLogView,    // reading the change log
};

namespace Rights {
inline constexpr int Count = 26;
QString code(Right r);    // "P1" … "P26"
QString caption(Right r); // as the permission editor lists it, e.g. "介绍信查看"
QList<Right> all();       // in stored order
Right at(int index);      // all()[index], index 0 … Count-1
} // namespace Rights

// A stored permission text, read once. The text is lines "code=value" ended by CR LF, a
// lone CR or a lone LF; for each code the first line whose name equals it, ignoring case,
// decides; lines without "=" are skipped. A right is held only when its value is exactly
// "1" (a new user's text holds "P2=20", which is not the right).
class Permissions {
public:
    Permissions() { m_values.fill(QStringLiteral("0")); }
    static Permissions parse(const QString &text);
    // The text a permission editor stores: every code in order with 1 or 0, each line
    // ended by CR LF.
    static QString text(const QList<Right> &held);
    static QString allText();     // every right held
    static QString newUserText(); // what a new user starts with

    bool has(Right r) const { return m_values[index(r)] == QLatin1String("1"); }
    QString value(Right r) const { return m_values[index(r)]; } // the stored value, "0" when absent
    QList<Right> held() const;

private:
    static int index(Right r) { return int(r) - 1; }
    std::array<QString, Rights::Count> m_values;
};
