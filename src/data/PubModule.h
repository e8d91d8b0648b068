#pragma once
#include <QString>
#include <QStringList>

// State the windows share: who is logged in, the open account sets, permissions.
extern int RefItemID;
extern int RefItemYear;
extern QString RefItemName;
extern QString CurOperator;
extern int BidItemID;
extern int BidItemYear;
extern QString BidItemName;
extern QStringList PurviewList; // name=value lines of the logged-in user

// The lines of a permission text (split at CR, LF or CR LF).
QStringList PurviewLines(const QString &text);
// Replaces PurviewList with the lines of text.
void LoadPurview(const QString &text);
// The value of code in lines (first line whose name equals it, ignoring case), else "0".
QString PurviewValue(const QStringList &lines, const QString &code);
// The same in PurviewList.
QString GetPurview(const QString &code);
// True when code's value is exactly "1"; otherwise shows the refusal and returns
// false, and the calling command must end at once.
bool CheckPurview(const QString &code);
