/*
 * Describes the columns that a letter import and a bid import fill, each with its caption and
 * other accepted captions, and turns sheet rows into values for them. headerRow finds the caption
 * row, and mapHeader links its columns to fields, first by remembered choices and then by caption.
 * convertRow then reads each data row into typed values and records the first problem it meets.
 * mappingText and parseMapping store a mapping as "key=column" lines and read it back as the
 * remembered choices. captionKey normalises every caption before any comparison.
 */
#include "ImportRules.h"
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace ImportRules {
namespace {
// Converts the UTF-8 literals; by default a field is Text, has no unit and is not required.
Field field(const char *column, const char *caption, const QStringList &others, Field::Kind kind = Field::Text,
            const QString &unit = {}, bool required = false)
{
    return {QString::fromUtf8(column), QString::fromUtf8(caption), others, kind, unit, required};
}
} // namespace

const QList<Field> &letterFields()
{
    // Built once, on the first call. mapHeader and convertRow hold indices into this list, while
    // remembered mappings store column names; a caption accepted by two fields goes to the earlier
    // one.
    static const QList<Field> fields{
        field("RefNumber", "介绍信号", {"介绍信编号", "介绍信号码", "编号", "序号"}, Field::Number),
        field("BuildUnits", "建设单位", {"招标人", "招标单位", "业主", "业主单位"}),
        field("ProjectName", "工程名称", {"项目名称", "工程项目名称", "工程项目"}, Field::Text, {}, true),
        field("Introducer", "兹介绍人", {"介绍人"}),
        field("IntUserCount", "兹介绍人数", {"介绍人数", "人数"}),
        field("IntContact", "介绍人联系方式", {"介绍人电话", "联系方式"}),
        field("Auditing", "审批人", {"审核人"}),
        field("Status", "状态", {}),
        field("DateStart", "开具日期", {"开具时间", "开始日期", "开出日期"}, Field::Date),
        field("DateEnd", "作废日期", {"截止日期", "有效期至", "失效日期"}, Field::Date),
        field("BuildType", "工程类型", {"工程类别"}),
        field("XMJL", "项目经理", {}),
        field("Affiche", "招标公告", {}),
        field("Supply", "招标代理", {"招标代理机构", "代理机构"}),
        field("AppUnit", "申请单位", {}),
        field("Transactor", "业务主办人", {"主办人", "经办人"}),
        field("TraTel", "电话", {"主办人电话", "联系电话"}),
        field("SignUpAddres", "报名地址", {"报名地点"}),
        field("SignUpCost", "报名费用", {"报名费", "报名费(元)", "报名费用(元)"}, Field::Money, "元"),
        field("ElseCost", "其它费用", {"其他费用", "其它费", "其他费", "其它费用(元)", "其他费用(元)"}, Field::Money,
              "元"),
        field("CountCost", "金额合计", {"合计", "合计金额", "金额合计(元)", "合计(元)"}, Field::Money, "元"),
        field("ArtPerson", "委托人", {"被委托人"}),
        field("ArtCardCode", "身份证", {"身份证号", "身份证号码"}),
        field("Memo", "备注", {"说明"}),
    };
    return fields;
}

const QList<Field> &bidFields()
{
    static const QList<Field> fields{
        field("GcCode", "工程编号", {"项目编号", "编号"}),
        field("BuildUnits", "建设单位", {"招标人", "招标单位", "业主", "业主单位"}),
        field("ProjectName", "工程名称", {"项目名称", "工程项目名称", "工程项目"}, Field::Text, {}, true),
        field("BuildType", "工程类别", {"工程类型"}),
        field("BidAddres", "开标地址", {"开标地点"}),
        field("ArtPerson", "委托人", {"被委托人"}),
        field("BidDate", "开标日期", {"开标时间", "开标日"}, Field::Date),
        field("GcCost", "投标报价(万元)", {"投标报价", "报价", "报价(万元)"}, Field::Money, "万元"),
        field("Transactor", "业务主办人", {"主办人", "经办人"}),
        field("ZGHSR", "资格后审编制人", {}),
        field("SWBR", "商务标编制人", {}),
        field("JSBR", "技术标编制人", {}),
        field("CautionMon", "保证金是否交纳", {"保证金"}),
        field("Drawing", "图纸是否购买", {"图纸"}),
        field("Memo", "备注", {"说明"}),
    };
    return fields;
}

// Date and date-time cells give their date; numeric cells are read as spreadsheet serials;
// anything else is parsed as text.
QDate readDate(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::QDate:
        return cell.toDate();
    case QMetaType::QDateTime:
        return cell.toDateTime().date();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // An Excel serial number of the 1900 system, as a CSV may hold it.
        const double serial = cell.toDouble();
        // 2958465 is the serial of the last day of year 9999. Serials below 61 are refused,
        // because the 1900 system counts a day that does not exist before then.
        if (!std::isfinite(serial) || serial < 61 || serial > 2958465)
            return {};
        // floor drops a time of day, so serial 61.75 counts 61 days from 1899-12-30.
        return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
    }
    default:
        break;
    }
    const QString t = cell.toString().trimmed();
    // Accepts a 4-digit year followed by month and day separated by - / . or 年 月 (with an optional
    // 日), or eight digits as yyyymmdd, optionally followed by a time with ASCII or full-width
    // colons, which is ignored.
    static const QRegularExpression parts(
        QStringLiteral("^(\\d{4})\\s*(?:[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?|(\\d{2})(\\d{2}))"
                       "(?:[ T]+\\d{1,2}[:：]\\d{2}(?:[:：]\\d{2})?)?$"));
    const auto m = parts.match(t);
    if (!m.hasMatch())
        return {};
    const int y = m.captured(1).toInt();
    const int mo = m.capturedLength(2) ? m.captured(2).toInt() : m.captured(4).toInt();
    const int d = m.capturedLength(3) ? m.captured(3).toInt() : m.captured(5).toInt();
    // Years before 1900 give an invalid date. So does an impossible month or day: month 13 yields
    // an invalid QDate, and convertRow reports it.
    return y >= 1900 ? QDate(y, mo, d) : QDate();
}

// False means the cell cannot be an amount. True with a null *value means an empty cell.
bool readMoney(const QVariant &cell, const QString &unit, QVariant *value)
{
    *value = QVariant();
    const int type = cell.typeId();
    // Numeric cells skip the text rules; a negative or non-finite number is refused.
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong) {
        const double d = cell.toDouble();
        if (!std::isfinite(d) || d < 0)
            return false;
        *value = d;
        return true;
    }
    QString t = cell.toString().trimmed();
    if (t.isEmpty())
        return true;
    // 万元 is tested before 元 because it also ends with 元. An amount of 12万元 in a 元 field therefore
    // fails, and a bare number is taken as the field's unit.
    for (const QString &u : {QStringLiteral("万元"), QStringLiteral("元")})
        if (t.endsWith(u)) {
            if (u != unit)
                return false; // an amount in another unit than the field's
            t.chop(u.size());
            t = t.trimmed();
            break;
        }
    // Thousands groups must be complete: "1,234.5" and ".5" pass, while "12,34", "-5" and "1e3"
    // fail.
    static const QRegularExpression number(QStringLiteral("^(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d+)?$|^\\.\\d+$"));
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

// Drops blanks, ASCII and full-width colons and asterisks, and turns full-width brackets into
// ASCII ones; "报名费（元）：" and "报名费(元)" give the same key.
QString captionKey(const QString &caption)
{
    QString k;
    for (QChar c : caption) {
        if (c.isSpace() || c == u':' || c == u'：' || c == u'*')
            continue;
        k += c == u'（' ? QChar(u'(') : c == u'）' ? QChar(u')') : c;
    }
    return k;
}

namespace {
// An empty key matches nothing; otherwise the first field in list order whose caption or other
// caption has the same key wins.
int fieldOfCaption(const QString &caption, const QList<Field> &fields)
{
    const QString key = captionKey(caption);
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (captionKey(fields[i].caption) == key)
            return i;
        for (const QString &o : fields[i].others)
            if (captionKey(o) == key)
                return i;
    }
    return -1;
}
} // namespace

// Only the first 20 rows are scanned, and the row naming the most distinct fields wins; on a tie
// the strict comparison keeps the earlier row.
int headerRow(const QList<QList<QVariant>> &rows, const QList<Field> &fields)
{
    int best = -1, bestCount = 0;
    for (int r = 0; r < std::min<qsizetype>(rows.size(), 20); ++r) {
        QSet<int> named;
        for (const QVariant &v : rows[r])
            if (const int f = fieldOfCaption(v.toString(), fields); f >= 0)
                named << f;
        if (named.size() > bestCount) {
            best = r;
            bestCount = int(named.size());
        }
    }
    const bool oneColumn = best >= 0 && rows[best].size() == 1;
    // Two named fields are needed, but a row of a single cell may name just one; otherwise -1.
    return bestCount >= 2 || (oneColumn && bestCount == 1) ? best : -1;
}

QList<int> mapHeader(const QStringList &header, const QList<Field> &fields, const QHash<QString, QString> &remembered)
{
    QList<int> out(header.size(), -1);
    QSet<int> taken;
    // Remembered choices first, then the captions for what is left.
    for (int c = 0; c < header.size(); ++c) {
        const auto r = remembered.constFind(captionKey(header[c]));
        if (r == remembered.cend())
            continue;
        // A remembered key keeps the column out of caption matching, even when it names no field,
        // as a saved skip ("key=") does.
        out[c] = -2; // decided: skipped unless the column names a field
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].column == *r && !taken.contains(i)) {
                out[c] = i;
                taken << i;
            }
    }
    // Fields are taken once, so when two columns carry the same caption, the leftmost gets the
    // field.
    for (int c = 0; c < header.size(); ++c) {
        if (out[c] != -1)
            continue;
        const int f = fieldOfCaption(header[c], fields);
        if (f >= 0 && !taken.contains(f)) {
            out[c] = f;
            taken << f;
        }
    }
    // The -2 markers become -1, so callers see only field indices or -1.
    for (int &m : out)
        m = std::max(m, -1);
    return out;
}

QString mappingText(const QStringList &header, const QList<int> &mapping, const QList<Field> &fields)
{
    QStringList lines;
    for (int c = 0; c < header.size() && c < mapping.size(); ++c) {
        const QString key = captionKey(header[c]);
        // A key holding '=' or a line break could not be read back by parseMapping, so its column
        // is left unremembered.
        if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\n')))
            continue;
        // Skipped columns are written as "key=", so the choice to skip is remembered too.
        lines << key + QLatin1Char('=') + (mapping[c] >= 0 ? fields[mapping[c]].column : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

QHash<QString, QString> parseMapping(const QString &text)
{
    QHash<QString, QString> out;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto eq = line.indexOf(QLatin1Char('='));
        // The split is at the first '=', and a line with nothing before it is dropped; the value
        // is trimmed, and the key already went through captionKey when it was written.
        if (eq > 0)
            out.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return out;
}

// Fills values only with non-null results, and problem only with the first problem found. name is
// set from ProjectName and number from a Number field.
RowValues convertRow(const QList<QVariant> &row, const QList<int> &mapping, const QList<Field> &fields)
{
    RowValues out;
    for (int c = 0; c < mapping.size(); ++c) {
        if (mapping[c] < 0)
            continue;
        const Field &f = fields[mapping[c]];
        // A short row gives an invalid QVariant here, read as empty text.
        const QVariant cell = row.value(c);
        const QString text = cell.typeId() == QMetaType::QDate ? cell.toDate().toString(Qt::ISODate)
                                                               : cell.toString().trimmed();
        QVariant value;
        switch (f.kind) {
        // Whole-valued doubles below 1e15 in size, which stays within qint64, print without a
        // fraction: 12345.0 becomes "12345".
        case Field::Text:
            // A whole number from a spreadsheet cell reads as it was typed, without ".0".
            if (cell.typeId() == QMetaType::Double && cell.toDouble() == std::floor(cell.toDouble())
                && std::abs(cell.toDouble()) < 1e15)
                value = QString::number(qint64(cell.toDouble()));
            else if (!text.isEmpty())
                value = text;
            if (f.column == u"ProjectName")
                out.name = value.toString();
            break;
        case Field::Number: {
            if (text.isEmpty())
                break;
            bool ok = false;
            qint64 n = text.toLongLong(&ok);
            // The text is tried first. A whole-valued double whose text does not parse, such as
            // "7.0", still counts as 7.
            if (const double d = cell.toDouble();
                !ok && cell.typeId() == QMetaType::Double && d == std::floor(d) && std::abs(d) < 1e15) {
                n = qint64(d);
                ok = true;
            }
            // Negative numbers are refused like non-numbers.
            if (!ok || n < 0) {
                if (out.problem.isEmpty())
                    out.problem = QStringLiteral("“%1”不是整数：%2").arg(f.caption, text);
                break;
            }
            value = n;
            out.number = n;
            break;
        }
        case Field::Money:
            if (!readMoney(cell, f.unit, &value) && out.problem.isEmpty())
                out.problem = QStringLiteral("“%1”不是金额：%2").arg(f.caption, text);
            break;
        case Field::Date:
            if (text.isEmpty())
                break;
            if (const QDate d = readDate(cell); d.isValid())
                value = d;
            else if (out.problem.isEmpty())
                out.problem = QStringLiteral("“%1”不是日期：%2").arg(f.caption, text);
            break;
        }
        if (!value.isNull())
            out.values << qMakePair(f.column, value);
    }
    // The required check runs only while no problem has been recorded, so a conversion problem is
    // reported before an empty required field.
    for (const Field &f : fields) {
        if (!f.required || !out.problem.isEmpty())
            continue;
        bool given = false;
        for (const auto &v : out.values)
            given = given || v.first == f.column;
        if (!given)
            out.problem = QStringLiteral("“%1”为空").arg(f.caption);
    }
    return out;
}

} // namespace ImportRules
