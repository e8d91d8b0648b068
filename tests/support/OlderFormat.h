#pragma once
#include <QStringList>

// The statements that turn a data set of this format into one of an older format, written
// out by hand (not taken from the upgrade steps) so the upgrades are held to them.
inline QStringList olderFormat(int format)
{
    // What each format added, taken away again: [n] undoes format n + 2.
    static const QList<QStringList> undo = {
        {"DROP INDEX R_RefList_Number", "CREATE INDEX R_RefList_Item ON R_RefList (ItemID, RefNumber)"},
        {"DROP TABLE B_Bond", "DROP TABLE B_Outcome"},
        {"DROP TABLE C_ChangeRow", "DROP TABLE C_Change"},
        {"DROP TABLE R_SignKey"},
        {"DROP INDEX R_RefList_Name", "DROP INDEX B_BidList_Name"},
    };
    QStringList out;
    for (qsizetype i = undo.size() - 1; i >= format - 1; --i)
        out << undo[i];
    return out << QStringLiteral("UPDATE I_DbInfo SET Value='%1' WHERE Name='Format'").arg(format);
}
