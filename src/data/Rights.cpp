/*
 * Maps each Right to its stored code and its caption, and reads and writes the permission text.
 * Codes are P plus the enumerator's value, and captions come from a table kept in enumerator
 * order. parse keeps each right's raw value, so has can require exactly "1" while value still
 * returns what was stored.
 */
#include "Rights.h"
#include <QRegularExpression>
#include <QStringList>

namespace {
const char16_t *const kCaptions[Rights::Count] = {
    u"介绍信查看",     u"介绍信修改",     u"介绍信查找",     u"介绍信打印",           u"介绍信分析",
    u"介绍信人员维护", u"介绍信帐套维护", u"投标登记查看",   u"投标登记修改",         u"投标登记打印",
    u"投标确认",       u"投标任务查看",   u"投标管理查看",   u"投标管理修改",         u"投标管理查找",
    u"投标管理打印",   u"投标管理统计",   u"投标人员修改",   u"投标帐套维护",         u"更改密码",
    u"用户管理",       u"权限管理",       u"数据备份与恢复", u"投标结果与保证金查看", u"投标结果与保证金修改",
    u"修改记录查看",
};
} // namespace

namespace Rights {
QString code(Right r) { return QStringLiteral("P%1").arg(int(r)); }

// Enumerators start at 1, so the caption of r sits at index r minus 1.
QString caption(Right r) { return QString::fromUtf16(kCaptions[int(r) - 1]); }

Right at(int index) { return Right(index + 1); }

QList<Right> all()
{
    QList<Right> out;
    for (int i = 0; i < Count; ++i)
        out << at(i);
    return out;
}
} // namespace Rights

Permissions Permissions::parse(const QString &text)
{
    Permissions p;
    std::array<bool, Rights::Count> seen{};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : text.split(breaks)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        // A name must be two or three characters long and start with P or p, so P1 to P26 and
        // their lower-case forms pass this test.
        if (name.size() < 2 || name.size() > 3 || name[0].toUpper() != QLatin1Char('P'))
            continue;
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // Exactly the code's spelling: "P01" or "P+1" is another name.
        if (!ok || n < 1 || n > Rights::Count || QString::number(n) != name.mid(1) || seen[n - 1])
            continue;
        // A later line for a code already seen is skipped by the check above, so the first line
        // wins.
        seen[n - 1] = true;
        p.m_values[n - 1] = line.mid(eq + 1);
    }
    return p;
}

QString Permissions::text(const QList<Right> &held)
{
    QString out;
    for (Right r : Rights::all())
        out += Rights::code(r) + (held.contains(r) ? QStringLiteral("=1\r\n") : QStringLiteral("=0\r\n"));
    return out;
}

QString Permissions::allText() { return text(Rights::all()); }

// Read by parse, this text holds P1 and P12, since the lower-case p counts. P2's value 20 is kept,
// but P2 is not held.
QString Permissions::newUserText() { return QStringLiteral("P1=1\r\np12=1\r\nP2=20"); }

QList<Right> Permissions::held() const
{
    QList<Right> out;
    for (Right r : Rights::all())
        if (has(r))
            out << r;
    return out;
}
