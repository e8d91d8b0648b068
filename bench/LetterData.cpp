/*
 * FillLetters builds a fresh data file holding one R_Item set with n generated letters, all
 * inserted in one transaction, and returns that set's ItemID. ShellSeconds and ShellCpuMs run the
 * sqlite3 shell on a file and statement and keep the best wall or processor time over several
 * rounds. MemoryKb reads one figure of this process from /proc/self/status.
 */
#include "LetterData.h"
#include "BenchRow.h"
#include "DataFile.h"
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

int FillLetters(const QString &dataFile, int n)
{
    QFile::remove(dataFile);
    QString error;
    if (!DataFile::create(dataFile, QStringLiteral("$Mirtal$"), QStringLiteral("admin"), QStringLiteral("admin"),
                          &error))
        throw std::runtime_error(error.toStdString());
    int itemId = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(dataFile);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        q.exec(QStringLiteral(
            "INSERT INTO R_Item (Year, YearText, CorpName) VALUES (2009, '2009年', '浙江某某建设集团有限公司')"));
        // The new set's ItemID, bound into every letter and returned.
        itemId = q.lastInsertId().toInt();
        q.prepare(QStringLiteral(
            "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount,"
            " IntContact, Auditing, Status, DateStart, DateEnd, BuildType, XMJL, Affiche, Supply, AppUnit,"
            " Transactor, TraTel, SignUpAddres, SignUpCost, ElseCost, CountCost, ArtPerson, ArtCardCode, Memo,"
            " BlankOut) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        const QDate start(2009, 1, 1);
        for (int i = 0; i < n; ++i) {
            // Start dates cycle through 365 days from 2009-01-01; DateEnd is 30 days later.
            const QDate d = start.addDays(i % 365);
            // Example: i = 8 gives sign 150, other 51 and CountCost 201.
            const double sign = 100 + (i % 7) * 50, other = (i % 3) * 25.5;
            // RefNumber 2009000+i+1 is distinct for each letter; every seventeenth letter (i = 0,
            // 17, ...) has BlankOut 1.
            const QVariantList v = {itemId,
                                    2009000 + i + 1,
                                    QStringLiteral("某市第%1号道路改造工程").arg(i),
                                    QStringLiteral("某市城市建设投资有限公司"),
                                    QStringLiteral("张%1").arg(i % 50),
                                    QStringLiteral("贰"),
                                    QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                                    QStringLiteral("李审批"),
                                    QStringLiteral("开具"),
                                    d.toString(Qt::ISODate),
                                    d.addDays(30).toString(Qt::ISODate),
                                    QStringLiteral("市政"),
                                    QStringLiteral("王经理"),
                                    QStringLiteral("有"),
                                    QStringLiteral("某招标代理公司"),
                                    QStringLiteral("第三分公司"),
                                    QStringLiteral("赵主办%1").arg(i % 20),
                                    QStringLiteral("0571-88886666"),
                                    QStringLiteral("某市公共资源交易中心三楼"),
                                    sign,
                                    other,
                                    sign + other,
                                    QStringLiteral("钱委托"),
                                    QStringLiteral("330102198001011234"),
                                    QStringLiteral("备注第%1条").arg(i),
                                    i % 17 == 0 ? 1 : 0};
            for (const auto &x : v)
                q.addBindValue(x);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return itemId;
}

double ShellSeconds(const QString &file, const QString &sql, int rounds)
{
    // With no rounds the result stays 1e9.
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {file, sql});
        p.waitForFinished(-1);
        // Wall time includes starting the process, not only the statement; the shell's exit status
        // is not checked.
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

double ShellCpuMs(const QString &file, const QString &sql, int rounds)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        // The difference between the two readings is the processor time charged to the shell run
        // of this round.
        const double before = bench::childrenCpuMs();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {file, sql});
        p.waitForFinished(-1);
        best = std::min(best, bench::childrenCpuMs() - before);
    }
    return best;
}

// Example: for key "VmRSS:" a line "VmRSS:  12345 kB" gives 12345; an unreadable file or a missing
// key gives -1.
long MemoryKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}
