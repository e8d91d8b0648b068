/*
 * FillBids creates a fresh data file and fills it, in one SQLite transaction, with generated bid
 * sets and their projects; FillOutcomes then reads the confirmed projects back in ID order and
 * gives each one a bond row and, for some, an outcome row. Every value comes from a running
 * counter (serial, i) and the fixed name tables through pick, so the same arguments give the same
 * rows apart from dates, which are offsets from Clock::today(). FillOutcomes works only on a file
 * FillBids has filled, because it selects rows with BidAffirm=1. Each function opens its own named
 * connection and removes it once the handle's scope has closed.
 */
#include "BidData.h"
#include "Clock.h"
#include "DataFile.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QDate>
#include <QVariant>
#include <stdexcept>

namespace {
const char *const kCities[] = {"杭州", "宁波", "温州", "绍兴", "湖州", "嘉兴", "金华", "衢州", "台州", "丽水", "舟山"};
const char *const kDistricts[] = {"城东", "城西", "江南", "滨江", "开发区", "高新区", "北仑", "柯桥", "经济技术开发区"};
const char *const kWorks[] = {"道路改造工程",   "综合楼工程",       "污水管网工程",     "学校教学楼新建工程",
                              "桥梁加固工程",   "安置房一期工程",   "河道整治工程",     "体育馆装饰工程",
                              "医院门诊楼工程", "公园景观绿化工程", "供电线路迁改工程", "农贸市场改造工程"};
const char *const kUnits[] = {"城市建设投资有限公司", "交通投资集团有限公司", "教育局",     "卫生健康局",      "水利局",
                              "国有资产经营有限公司", "住房和城乡建设局",     "城市管理局", "开发建设有限公司"};
const char *const kTypes[] = {"土建", "装饰", "安装", "市政", "园林", "修缮", "公路", "水利", "通信", "电力", "疏浚"};
const char *const kPlaces[] = {"公共资源交易中心三楼", "建设工程交易中心开标室", "招标代理公司会议室",
                               "行政服务中心二楼第一开标室"};
const char *const kPeople[] = {"王建国", "李晓明", "张伟",   "陈立新", "刘海涛", "杨静",
                               "赵志刚", "周敏",   "吴国平", "郑丽华", "孙建军", "钱芳"};
const char *const kBond[] = {"已交纳", "未交纳", "正在办理"};
const char *const kDrawing[] = {"已购买", "未购买"};
const char *const kTimes[] = {"09:00:00", "09:30:00", "10:00:00", "14:00:00", "14:30:00"};

// The index wraps modulo the table length, so any non-negative i is valid: pick(kCities, 13) gives
// entry 13 % 11 = 2.
template <size_t N> QString pick(const char *const (&list)[N], int i) { return QString::fromUtf8(list[size_t(i) % N]); }
} // namespace

BidData FillBids(const QString &dataFile, int projects, int sets)
{
    // Removing any old file lets DataFile::create start from nothing.
    QFile::remove(dataFile);
    QString error;
    if (!DataFile::create(dataFile, QStringLiteral("$Mirtal$"), QStringLiteral("admin"), QStringLiteral("admin"),
                          &error))
        throw std::runtime_error(error.toStdString());
    BidData out;
    // At least one set, so shares below is never zero.
    sets = std::max(sets, 1);
    // Set k holds a share k+1 of the projects (set 10 is ten times set 1); the last takes the rest.
    const int shares = sets * (sets + 1) / 2;
    // Example with 100000 projects and 10 sets: shares is 55, set 0 gets 100000*1/55 = 1818, set 8
    // gets 16363, and the last set takes what the floored shares leave, 18186; the qint64 keeps
    // projects*(k+1) from overflowing.
    for (int k = 0, left = projects; k < sets; ++k) {
        const int n = k == sets - 1 ? left : int(qint64(projects) * (k + 1) / shares);
        out.counts << n;
        left -= n;
    }
    // Read once, so all dates and CountDown values share one reference day.
    const QDate today = Clock::today();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fillbids"));
        db.setDatabaseName(dataFile);
        db.open();
        QSqlQuery q(db);
        // One transaction around all inserts; q runs BEGIN before it is prepared for the project
        // insert.
        q.exec(QStringLiteral("BEGIN"));
        QSqlQuery item(db);
        item.prepare(QStringLiteral("INSERT INTO B_Item (Year, YearText, ItemName) VALUES (?,?,?)"));
        q.prepare(QStringLiteral(
            "INSERT INTO B_BidList (ItemID, GcCode, ProjectName, BuildUnits, BuildType, BidDate, BidTime, BidAddres,"
            " ArtPerson, CautionMon, Drawing, Memo, BidAffirm, CountDown, GcCost, Transactor, ZGHSR, SWBR, JSBR,"
            " TBF, YSTBF, YWTC) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        int serial = 0;
        for (int k = 0; k < sets; ++k) {
            // Set years cycle through last year, this year and next year by k % 3.
            const int year = today.year() - 1 + k % 3;
            item.addBindValue(year);
            item.addBindValue(QString::number(year) + QStringLiteral("年"));
            item.addBindValue(QStringLiteral("%1年度%2投标工程").arg(year).arg(pick(kCities, k)));
            if (!item.exec())
                throw std::runtime_error(item.lastError().text().toStdString());
            const int itemId = item.lastInsertId().toInt();
            out.itemIds << itemId;
            // Counts never shrink from one set to the next, and >= hands ties to the later set, so
            // with the default split the last set becomes largest; indexOf finds the count of the
            // set chosen so far.
            if (out.largest == 0 || out.counts[k] >= out.counts[out.itemIds.indexOf(out.largest)])
                out.largest = itemId;
            // serial runs on across sets, so the numbered parts of GcCode and ProjectName keep
            // counting over the whole file.
            for (int i = 0; i < out.counts[k]; ++i, ++serial) {
                const int s = serial * 7919; // spreads the picks so neighbouring rows differ
                // Opening dates cover three years, from a year and a half ago to a year and a half
                // ahead; every twelfth project opens within the next ten days.
                const QDate bidDate = serial % 12 == 0 ? today.addDays(serial / 12 % 11)
                                                       : today.addDays(s % 1096 - 548);
                // Serials 0, 3, 6 and so on are unconfirmed: BidAffirm 0 and the cost, people and
                // money columns left null or empty.
                const bool confirmed = serial % 3 != 0;
                // Example: serial 1 gives 50 + 7919/10 = 841.9; the range is 50 to 5049.9.
                const double cost = confirmed ? 50 + (s % 50000) / 10.0 : 0;
                // Values in the exact column order of the prepared insert; YSTBF is 0 for every
                // fourth s.
                const QVariantList v = {
                    itemId,
                    QStringLiteral("%1-%2").arg(year % 100).arg(serial + 1, 5, 10, QLatin1Char('0')),
                    pick(kCities, s / 3) + pick(kDistricts, s / 5) + pick(kWorks, s / 7)
                        + QStringLiteral("（%1标段）").arg(serial % 97 + 1),
                    pick(kCities, s / 3) + pick(kUnits, s / 11),
                    pick(kTypes, s / 13),
                    bidDate.toString(Qt::ISODate),
                    pick(kTimes, s / 17),
                    pick(kCities, s / 3) + pick(kPlaces, s / 19),
                    pick(kPeople, s / 23),
                    pick(kBond, s / 29),
                    pick(kDrawing, s / 31),
                    serial % 5 == 0 ? QStringLiteral("需提前一天到场核验原件") : QString(),
                    confirmed ? 1 : 0,
                    int(today.daysTo(bidDate)),
                    confirmed ? QVariant(cost) : QVariant(),
                    confirmed ? pick(kPeople, s / 37) : QString(),
                    confirmed ? pick(kPeople, s / 41) : QString(),
                    confirmed ? pick(kPeople, s / 43) : QString(),
                    confirmed ? pick(kPeople, s / 47) : QString(),
                    confirmed ? QVariant(1000.0 + s % 9 * 500) : QVariant(),
                    confirmed ? QVariant(s % 4 ? 1000.0 + s % 9 * 500 : 0.0) : QVariant(),
                    confirmed ? QVariant(cost * 2.5) : QVariant()};
                // Bound positionally, one value per placeholder, before each exec.
                for (const auto &x : v)
                    q.addBindValue(x);
                if (!q.exec())
                    throw std::runtime_error(q.lastError().text().toStdString());
            }
        }
        // Rows become visible to other connections only here.
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    // After the scope has closed, so no QSqlDatabase handle on the connection remains.
    QSqlDatabase::removeDatabase(QStringLiteral("fillbids"));
    return out;
}

int FillOutcomes(const QString &dataFile, int decidedPercent)
{
    // Indexed by i % 6; only index 0 also names the own company as WinUnit.
    const char *const outcomes[] = {"中标", "未中标", "未中标", "流标", "废标", "放弃"};
    const char *const forms[] = {"转账", "银行保函", "保险保函", "现金"};
    int bonds = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filloutcomes"));
        db.setDatabaseName(dataFile);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        QSqlQuery projects(db);
        // One pass over the result set, so rows need not be cached.
        projects.setForwardOnly(true);
        if (!projects.exec(QStringLiteral("SELECT ID, BidDate, GcCost, BuildUnits FROM B_BidList WHERE BidAffirm=1 "
                                          "ORDER BY ID")))
            throw std::runtime_error(projects.lastError().text().toStdString());
        QSqlQuery outcome(db), bond(db);
        outcome.prepare(QStringLiteral("INSERT INTO B_Outcome (BidID, Outcome, OutcomeDate, WinUnit, WinPrice, OurRank,"
                                       " Reason) VALUES (?,?,?,?,?,?,?)"));
        bond.prepare(QStringLiteral("INSERT INTO B_Bond (BidID, BondKind, BondForm, Amount, PaidTo, PaidDate, DueDate,"
                                    " RefundDate, RefundAmount, Memo) VALUES (?,?,?,?,?,?,?,?,?,?)"));
        // i counts confirmed projects in ID order, not IDs.
        for (int i = 0; projects.next(); ++i) {
            const qint64 id = projects.value(0).toLongLong();
            const QDate opening = QDate::fromString(projects.value(1).toString(), Qt::ISODate);
            const double cost = projects.value(2).toDouble();
            // 7 and 100 share no factor, so every 100 consecutive i hit each remainder once and
            // exactly decidedPercent of them are decided; with 30, i = 3 (21) is decided and i = 5
            // (35) is not.
            const bool decided = i * 7 % 100 < decidedPercent;
            // Outcomes are known 7 to 26 days after the opening.
            const QDate known = opening.addDays(7 + i % 20);
            if (decided) {
                const QString what = QString::fromUtf8(outcomes[i % 6]);
                // WinPrice ranges from 0.95 to 1.04 times the project cost; OurRank runs 1 to 5.
                for (const QVariant &v :
                     QVariantList{id, what, known.toString(Qt::ISODate),
                                  i % 6 == 0 ? QStringLiteral("本公司") : projects.value(3).toString(),
                                  cost * (0.95 + i % 10 / 100.0), i % 5 + 1, QString()})
                    outcome.addBindValue(v);
                if (!outcome.exec())
                    throw std::runtime_error(outcome.lastError().text().toStdString());
            }
            // Every fourth decided project keeps its bond unrefunded.
            const bool refunded = decided && i % 4 != 0;
            // Bond amounts go from 10000 to 105000 in steps of 5000.
            const double amount = 10000.0 + i % 20 * 5000;
            const QDate paid = opening.addDays(-10);
            // DueDate exists only once decided (35 days after the outcome); refunds come 20 days
            // after it.
            for (const QVariant &v :
                 QVariantList{id, QStringLiteral("投标保证金"), QString::fromUtf8(forms[i % 4]), amount,
                              QStringLiteral("招标代理机构"), paid.toString(Qt::ISODate),
                              decided ? QVariant(known.addDays(35).toString(Qt::ISODate)) : QVariant(),
                              refunded ? QVariant(known.addDays(20).toString(Qt::ISODate)) : QVariant(),
                              refunded ? QVariant(amount) : QVariant(), QString()})
                bond.addBindValue(v);
            if (!bond.exec())
                throw std::runtime_error(bond.lastError().text().toStdString());
            // Incremented for every confirmed project, so the result equals their number.
            ++bonds;
        }
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("filloutcomes"));
    return bonds;
}
