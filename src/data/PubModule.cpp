#include "PubModule.h"
#include "Messages.h"
#include <QRegularExpression>

int RefItemID = 0;
int RefItemYear = 0;
QString RefItemName;
QString CurOperator;
int BidItemID = 0;
int BidItemYear = 0;
QString BidItemName;
QStringList PurviewList;

QStringList PurviewLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void LoadPurview(const QString &text) { PurviewList = PurviewLines(text); }

QString GetPurview(const QString &code) { return PurviewValue(PurviewList, code); }

QString PurviewValue(const QStringList &lines, const QString &code)
{
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(code, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QStringLiteral("0");
}

bool CheckPurview(const QString &code)
{
    if (GetPurview(code) == QLatin1String("1"))
        return true;
    Messages::info(QStringLiteral("当前操作员：“") + CurOperator
                   + QStringLiteral("”  您没有操作此功能的权限?"));
    return false;
}
