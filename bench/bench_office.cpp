// An office under load: clerk processes, each signed in as its own user, run a mix of the
// letter and bid steps through the stores for a while; on a throw-away server (restarted
// once in the middle) and with three copies on one data file. Each clerk keeps a journal of
// its timings, acknowledged saves and the messages it was shown; the parent prints the
// figures and then checks what the database holds against the journals.
//
//   bench_office [seconds=60] [clerks=10] [file|server]   the benchmark: a stress pass with no
//       pause between steps, then one clerk and all clerks pausing as people do (the goals)
//   bench_office --check file|server CLERKS SECONDS   the invariants only (the test suite)
#include "ADOClass.h"
#include "BenchCluster.h"
#include "BenchRow.h"
#include "BidData.h"
#include "BidStore.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataCopy.h"
#include "Database.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "LetterData.h"
#include "LetterNumbers.h"
#include "LetterStore.h"
#include "Messages.h"
#include "OutcomeStore.h"
#include "ReminderStore.h"
#include "Rights.h"
#include "ServerRoles.h"
#include "SqlFault.h"
#include "TransactionGuard.h"
#include "UserError.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace {
const QString Password = QStringLiteral("Clerk-pw-1");
const char *const Steps[] = {"open register", "search",         "save letter", "change bid",
                             "task list",     "record outcome", "add bond",    "reminders"};
const int Weights[] = {15, 15, 25, 20, 10, 8, 7, 5};
static_assert(std::size(Steps) == std::size(Weights));
// Bids of a set the clerks change: few, so that clerks meet on the same rows.
const int HotBids = 30;
// A clerk's mean pause between steps in the paced pass (uniform, 0 to twice this): a
// person takes seconds over a step, so the paced mix is still far heavier than an office.
const int PaceMs = 500;

QList<int> intList(const QString &text)
{
    QList<int> out;
    for (const QString &s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.toInt();
    return out;
}

QString joined(const QList<int> &ids)
{
    QStringList s;
    for (int id : ids)
        s << QString::number(id);
    return s.join(QLatin1Char(','));
}

QList<Right> clerkRights()
{
    return {Right::LetterView,     Right::LetterModify,   Right::LetterFind,
            Right::BidRegView,     Right::BidTaskView,    Right::BidBuildView,
            Right::BidBuildModify, Right::BidOutcomeView, Right::BidOutcomeModify};
}

// One clerk. target: the data file, or empty on a server (KORVEL_DATABASE holds it).
int clerk(const QString &target, const QString &user, int index, int clerks, int seconds, const QString &journalPath,
          const QString &go, const QList<int> &letterSets, const QList<int> &bidSets, int pauseMs)
{
    QFile journalFile(journalPath);
    if (!journalFile.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream journal(&journalFile);
    const QString lost = SqlFault::refusal(SqlFault::Kind::Lost);
    bool lostNow = false;
    int step = -1;
    Messages::setHandler([&](const MessageRecord &m) {
        const bool isLost = m.text == lost;
        lostNow = lostNow || isLost;
        const char *kind = isLost                                                ? "lost"
            : m.text == Dataset::StaleText() || m.text == Dataset::DeletedText() ? "stale"
                                                                                 : "other";
        journal << "M\t" << kind << '\t' << step << '\t' << QString(m.text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                << '\n';
        return MsgAnswer::OK;
    });
    DataFrmCon = new TDataFrmCon;
    if (target.isEmpty())
        Database::signIn(user, Password);
    else
        DataFrmCon->DataPath = target;

    // What the clerk has open: the letter registers its editor appends to, the management
    // list of each bid set and the bids it may record outcomes of (its own share).
    std::map<int, std::unique_ptr<TADOClass>> letters, bids;
    QHash<int, QList<qint64>> hot, own;
    for (int set : letterSets) {
        letters[set] = std::make_unique<TADOClass>();
        LetterStore::openSet(*letters[set], set);
    }
    for (int set : bidSets) {
        bids[set] = std::make_unique<TADOClass>();
        BidStore::openConfirmed(*bids[set], set);
        Dataset *d = bids[set]->Query;
        for (int r = 0; r < d->RecordCount(); ++r) {
            d->MoveTo(r);
            const qint64 key = d->KeyValue().toLongLong();
            if (r < HotBids)
                hot[set] << key;
            if (key % clerks == index)
                own[set] << key;
        }
    }
    for (int set : bidSets)
        if (hot[set].isEmpty())
            return 3; // said already
    QFile(journalPath + QStringLiteral(".ready")).open(QIODevice::WriteOnly);
    while (!QFile::exists(go))
        QThread::msleep(2);

    const Permissions rights = Permissions::parse(Permissions::text(clerkRights()));
    QRandomGenerator random(quint32(index * 7919 + 1));
    int total = 0;
    for (int w : Weights)
        total += w;
    QElapsedTimer run, t;
    run.start();
    for (int seq = 0; run.elapsed() < seconds * 1000; ++seq) {
        int pick = random.bounded(total);
        step = 0;
        while (pick >= Weights[step])
            pick -= Weights[step++];
        const int letterSet = letterSets[random.bounded(letterSets.size())];
        const int bidSet = bidSets[random.bounded(bidSets.size())];
        // Unique over the passes of one run: the journal's name holds the pass.
        const QString tag = QStringLiteral("%1-%2-%3").arg(user, QFileInfo(journalPath).fileName()).arg(seq);
        // A save is written to the journal once acknowledged; one cut off by a lost
        // connection may or may not be stored ("U"), and is not tried again.
        QString ack, unsure;
        lostNow = false;
        t.start();
        ErrorHandler::guarded([&] {
            TADOClass q;
            switch (step) {
            case 0:
                LetterStore::openSet(q, letterSet);
                break;
            case 1:
                LetterStore::openMatching(q, letterSet, QStringLiteral("ProjectName"),
                                          QStringLiteral("%第%1号%").arg(random.bounded(1000)));
                break;
            case 2: {
                // As the editor saves: the duplicate-name check, the proposed number, the store.
                if (LetterStore::findProject(letterSet, tag))
                    throw std::runtime_error("a new project name was found");
                unsure = QStringLiteral("L\t%1\t%2").arg(letterSet).arg(tag);
                const qint64 proposed = LetterNumbers::NextOfSet(letterSet).toLongLong();
                if (lostNow)
                    return; // the editor did not open
                const auto r = LetterNumbers::Store(letters[letterSet]->Query, letterSet, proposed, true,
                                                    {{QStringLiteral("ProjectName"), tag},
                                                     {QStringLiteral("Introducer"), user},
                                                     {QStringLiteral("DateStart"), Clock::today()}});
                ack = QStringLiteral("L\t%1\t%2\t%3").arg(letterSet).arg(tag).arg(r.number);
                break;
            }
            case 3: {
                // A price and a person of a bid others change too.
                const qint64 bid = hot[bidSet][random.bounded(hot[bidSet].size())];
                const QString person = random.bounded(2) ? QStringLiteral("Transactor") : QStringLiteral("SWBR");
                const double price = index * 1000000 + seq;
                Dataset *d = bids[bidSet]->Query;
                const auto lines = [&](const char *kind) {
                    return QStringLiteral("%1\t%2\tGcCost\t%3\n%1\t%2\t%4\t%5")
                        .arg(QLatin1String(kind))
                        .arg(bid)
                        .arg(price, 0, 'f', 0)
                        .arg(person, tag);
                };
                unsure = lines("U");
                d->EditKey(bid);
                d->SetField(QStringLiteral("GcCost"), price);
                d->SetField(person, tag);
                try {
                    d->Post();
                } catch (const UserError &e) {
                    d->Cancel();
                    unsure.clear();
                    if (QString::fromUtf8(e.what()) == Dataset::StaleText())
                        journal << QStringLiteral("R\t%1\tGcCost\t%2\n").arg(bid).arg(person);
                    throw;
                } catch (...) {
                    d->Cancel();
                    throw;
                }
                ack = lines("B");
                break;
            }
            case 4:
                BidStore::openTaskList(q, Clock::today());
                break;
            case 5: {
                if (own[bidSet].isEmpty())
                    break;
                const qint64 bid = own[bidSet][random.bounded(own[bidSet].size())];
                const QDate date = Clock::today().addDays(-random.bounded(30));
                unsure = QStringLiteral("UO\t%1\t%2").arg(bid).arg(tag);
                TransactionGuard tx;
                OutcomeStore::openOutcome(q, bid);
                if (!q.Query->Active())
                    break; // said by the wrapper
                if (q.Query->IsEmpty()) {
                    q.Query->Append();
                    q.Query->SetField(QStringLiteral("BidID"), bid);
                } else {
                    q.Query->Edit();
                }
                q.Query->SetField(QStringLiteral("Outcome"), OutcomeStore::outcomeKinds().value(seq % 5));
                q.Query->SetField(QStringLiteral("OutcomeDate"), date);
                q.Query->SetField(QStringLiteral("WinUnit"), tag);
                q.Query->Post();
                OutcomeStore::setDueDates(bid, date);
                tx.commit();
                ack = QStringLiteral("O\t%1\t%2").arg(bid).arg(tag);
                break;
            }
            case 6: {
                const qint64 bid = hot[bidSet][random.bounded(hot[bidSet].size())];
                unsure = QStringLiteral("UN\t%1\t%2").arg(bid).arg(tag);
                OutcomeStore::openBonds(q, bid);
                if (!q.Query->Active())
                    break;
                q.Query->Append();
                q.Query->SetField(QStringLiteral("BidID"), bid);
                q.Query->SetField(QStringLiteral("BondKind"), OutcomeStore::bidBond());
                q.Query->SetField(QStringLiteral("BondForm"), OutcomeStore::bondForms().value(seq % 4));
                q.Query->SetField(QStringLiteral("Amount"), 10 + seq % 90);
                q.Query->SetField(QStringLiteral("PaidDate"), Clock::today());
                q.Query->SetField(QStringLiteral("DueDate"), OutcomeStore::defaultDueDate(bid));
                q.Query->SetField(QStringLiteral("Memo"), tag);
                q.Query->Post();
                ack = QStringLiteral("N\t%1\t%2").arg(bid).arg(tag);
                break;
            }
            case 7:
                // As the list after a sign-in reads it: the user's choice, then what is due.
                if (ReminderStore::showAtSignIn(user))
                    ReminderStore::build(rights, Clock::today(), ReminderStore::Days::fromSettings());
                break;
            }
        });
        journal << "T\t" << step << '\t' << t.nsecsElapsed() / 1e6 << '\n';
        if (!ack.isEmpty())
            journal << ack << '\n';
        else if (lostNow && !unsure.isEmpty())
            journal << (unsure.startsWith(QLatin1Char('U')) ? unsure : QStringLiteral("U") + unsure) << '\n';
        // The clerk reads the message and tries again once the server is back.
        if (lostNow)
            for (int waited = 0; !QFile::exists(go + QStringLiteral(".up")) && waited < 60000; waited += 50)
                QThread::msleep(50);
        if (pauseMs > 0)
            QThread::msleep(random.bounded(2 * pauseMs + 1));
    }
    journal.flush();
    return 0;
}

struct Journal {
    QHash<int, QList<double>> times; // by step
    int clerks = 0;
    double wallS = 0;
    QStringList lines; // every other line, prefixed with the clerk's index
};

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size()))];
}

// Starts the clerks on target (a data file, or the server by uri), restarts the server
// once midway when cluster is given, and gathers their journals.
Journal runClerks(const QString &tmp, const QString &target, const QString &uri, const bench::Cluster *cluster,
                  int clerks, int seconds, const QList<int> &letterSets, const QList<int> &bidSets, const char *pass,
                  int pauseMs)
{
    const QString go = tmp + QStringLiteral("/go-") + QLatin1String(pass);
    QList<QProcess *> procs;
    for (int i = 0; i < clerks; ++i) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!uri.isEmpty())
            env.insert(QStringLiteral("KORVEL_DATABASE"), uri);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--clerk"), target, QStringLiteral("clerk%1").arg(i), QString::number(i),
                  QString::number(clerks), QString::number(seconds),
                  tmp + QStringLiteral("/journal-%1-%2").arg(QLatin1String(pass)).arg(i), go, joined(letterSets),
                  joined(bidSets), QString::number(pauseMs)});
        if (!p->waitForStarted())
            throw std::runtime_error("cannot start a clerk process");
        procs << p;
    }
    // Each has opened its registers (or has ended).
    for (int i = 0; i < clerks; ++i)
        while (!QFile::exists(tmp + QStringLiteral("/journal-%1-%2.ready").arg(QLatin1String(pass)).arg(i))
               && procs[i]->state() != QProcess::NotRunning)
            procs[i]->waitForFinished(20);
    QElapsedTimer wall;
    wall.start();
    QFile(go).open(QIODevice::WriteOnly);
    if (cluster) {
        QThread::msleep(seconds * 500);
        std::printf("  restarting the server\n");
        std::fflush(stdout);
        QElapsedTimer down;
        down.start();
        cluster->restart();
        std::printf("  the server was back after %.1f s\n", down.elapsed() / 1000.0);
        QFile(go + QStringLiteral(".up")).open(QIODevice::WriteOnly);
    }
    Journal j;
    j.clerks = clerks;
    for (int i = 0; i < clerks; ++i) {
        procs[i]->waitForFinished(-1);
        if (procs[i]->exitStatus() != QProcess::NormalExit || procs[i]->exitCode() != 0)
            j.lines << QStringLiteral("%1\tX\tclerk ended with %2").arg(i).arg(procs[i]->exitCode());
        delete procs[i];
        QFile f(tmp + QStringLiteral("/journal-%1-%2").arg(QLatin1String(pass)).arg(i));
        f.open(QIODevice::ReadOnly | QIODevice::Text);
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList c = line.split(QLatin1Char('\t'));
            if (c[0] == QLatin1String("T"))
                j.times[c[1].toInt()] << c[2].toDouble();
            else
                j.lines << QString::number(i) + QLatin1Char('\t') + line;
        }
    }
    j.wallS = wall.elapsed() / 1000.0;
    return j;
}

void printSteps(const Journal &j, const std::string &mode)
{
    std::printf("  %-16s %8s %8s %8s %8s %10s\n", "step", "count", "p50 ms", "p95 ms", "p99 ms", "per s");
    for (int s = 0; s < int(std::size(Steps)); ++s) {
        const QList<double> &v = j.times.value(s);
        std::printf("  %-16s %8lld %8.1f %8.1f %8.1f %10.1f\n", Steps[s], qlonglong(v.size()), percentile(v, 0.5),
                    percentile(v, 0.95), percentile(v, 0.99), v.size() / j.wallS);
        (void)mode;
    }
}

// What the database holds against the journals; each broken invariant is a line.
QStringList check(const Journal &j, bool restarted, const QList<int> &letterSets, const QList<int> &bidSets)
{
    QStringList broken;
    QHash<QString, int> lostOf;
    QHash<QString, QSet<QString>> writers; // "bid\tcol" → clerks that wrote it (or may have)
    QHash<QString, QSet<QString>> values;  // "bid\tcol" → values written (or maybe)
    QHash<QString, QSet<QString>> maybe;   // "bid\tcol" → values whose save was cut off
    QHash<QString, QString> lastValue;     // "bid\tcol" → the last acknowledged value
    QList<QStringList> refused;
    int staleSaid = 0;
    for (const QString &line : j.lines) {
        const QStringList c = line.split(QLatin1Char('\t'));
        const QString &k = c[1];
        if (k == QLatin1String("X"))
            broken << c[2];
        else if (k == QLatin1String("M") && c[2] == QLatin1String("lost"))
            ++lostOf[c[0]];
        else if (k == QLatin1String("M") && c[2] == QLatin1String("stale"))
            ++staleSaid;
        else if (k == QLatin1String("M"))
            broken << QStringLiteral("clerk %1 was shown in step %2: %3")
                          .arg(c[0], QLatin1String(Steps[std::clamp(c[3].toInt(), 0, int(std::size(Steps)) - 1)]),
                               c.value(4));
        else if (k == QLatin1String("B") || k == QLatin1String("U")) {
            const QString key = c[2] + QLatin1Char('\t') + c[3];
            writers[key] << c[0];
            values[key] << c[4];
            if (k == QLatin1String("B"))
                lastValue[key] = c[4];
            else
                maybe[key] << c[4];
        } else if (k == QLatin1String("R"))
            refused << c;
    }
    for (int i = 0; i < j.clerks; ++i) {
        const int n = lostOf.value(QString::number(i));
        if (n != (restarted ? 1 : 0)) {
            broken << QStringLiteral("clerk %1 was told %2 times that the connection was lost").arg(i).arg(n);
            // What it was told and which saves were cut off, in order, to see why.
            for (const QString &l : j.lines)
                if (l.startsWith(QString::number(i) + QLatin1String("\tM\tlost"))
                    || l.startsWith(QString::number(i) + QLatin1String("\tU")))
                    std::printf("    %s\n", qPrintable(l));
        }
    }
    // A refusal is due only where another clerk wrote one of the same columns of the same bid.
    for (const QStringList &c : refused) {
        bool due = false;
        for (const QString &col : {c[3], c[4]})
            due = due || !(writers.value(c[2] + QLatin1Char('\t') + col) - QSet<QString>{c[0]}).isEmpty();
        if (!due)
            broken << QStringLiteral("clerk %1 was refused bid %2, whose %3 and %4 no one else changed")
                          .arg(c[0], c[2], c[3], c[4]);
    }
    if (staleSaid != refused.size())
        broken << QStringLiteral("%1 stale messages for %2 refused saves").arg(staleSaid).arg(refused.size());

    // Letters: every acknowledged one with its number; no number twice; no letter twice.
    QHash<QString, QList<qint64>> stored; // "set\ttag" → numbers
    for (int set : letterSets) {
        TADOClass q;
        LetterStore::openSet(q, set);
        QHash<qint64, int> seen;
        for (int r = 0; r < q.Query->RecordCount(); ++r) {
            q.Query->MoveTo(r);
            const qint64 number = q.Query->AsInteger(QStringLiteral("RefNumber"));
            if (++seen[number] == 2)
                broken << QStringLiteral("letter number %1 twice in set %2").arg(number).arg(set);
            stored[QStringLiteral("%1\t%2").arg(set).arg(q.Query->AsString(QStringLiteral("ProjectName")))] << number;
        }
    }
    int letters = 0, bonds = 0, outcomes = 0;
    QHash<QString, QString> lastOutcome;
    for (const QString &line : j.lines) {
        const QStringList c = line.split(QLatin1Char('\t'));
        const QString &k = c[1];
        if (k == QLatin1String("L") || k == QLatin1String("UL")) {
            const QList<qint64> n = stored.value(c[2] + QLatin1Char('\t') + c[3]);
            if (n.size() > 1)
                broken << QStringLiteral("letter %1 saved %2 times").arg(c[3]).arg(n.size());
            if (k == QLatin1String("L") && (n.size() != 1 || n[0] != c[4].toLongLong()))
                broken << QStringLiteral("acknowledged letter %1 (number %2) is not stored").arg(c[3], c[4]);
            letters += k == QLatin1String("L");
        } else if (k == QLatin1String("N") || k == QLatin1String("UN")) {
            TADOClass q;
            OutcomeStore::openBonds(q, c[2].toLongLong());
            int found = 0;
            for (int r = 0; r < q.Query->RecordCount(); ++r) {
                q.Query->MoveTo(r);
                found += q.Query->AsString(QStringLiteral("Memo")) == c[3];
            }
            if (found > 1 || (k == QLatin1String("N") && found != 1))
                broken << QStringLiteral("bond %1 stored %2 times").arg(c[3]).arg(found);
            bonds += k == QLatin1String("N");
        } else if (k == QLatin1String("O")) {
            lastOutcome[c[2]] = c[3];
            ++outcomes;
        } else if (k == QLatin1String("UO")) {
            lastOutcome[c[2]] += QLatin1Char('|') + c[3];
        }
    }
    // Outcomes: each bid belongs to one clerk, so it holds that clerk's last save.
    for (auto it = lastOutcome.cbegin(); it != lastOutcome.cend(); ++it) {
        if (it.value().startsWith(QLatin1Char('|')))
            continue; // only a save cut off: the bid may hold what it held before
        TADOClass q;
        OutcomeStore::openOutcome(q, it.key().toLongLong());
        const QString now = q.Query->IsEmpty() ? QString() : q.Query->AsString(QStringLiteral("WinUnit"));
        if (!it.value().split(QLatin1Char('|')).contains(now))
            broken << QStringLiteral("bid %1 holds outcome %2, saved last: %3").arg(it.key(), now, it.value());
    }
    // Bids: each changed column holds one of the values written; where one clerk alone
    // wrote it, that clerk's last acknowledged value.
    QHash<QString, QString> held; // "bid\tcol" → stored value
    for (int set : bidSets) {
        TADOClass q;
        BidStore::openRegister(q, set);
        for (int r = 0; r < q.Query->RecordCount(); ++r) {
            q.Query->MoveTo(r);
            const QString bid = q.Query->KeyValue().toString() + QLatin1Char('\t');
            held[bid + QStringLiteral("GcCost")] = QString::number(q.Query->AsFloat(QStringLiteral("GcCost")), 'f', 0);
            for (const char *person : {"Transactor", "SWBR"})
                held[bid + QLatin1String(person)] = q.Query->AsString(QLatin1String(person));
        }
    }
    for (auto it = writers.cbegin(); it != writers.cend(); ++it) {
        if (!lastValue.contains(it.key()))
            continue; // only saves cut off by the restart: the column may hold what it held before
        const QString now = held.value(it.key());
        const bool alone = it.value().size() == 1 && lastValue.contains(it.key());
        if (alone ? now != lastValue[it.key()] && !maybe[it.key()].contains(now) : !values[it.key()].contains(now))
            broken << QStringLiteral("bid column %1 holds %2, not a value saved").arg(it.key(), now);
    }
    std::printf("  checked: %d letters, %d bonds, %d outcomes, %lld bid columns acknowledged; %lld refused as stale\n",
                letters, bonds, outcomes, qlonglong(lastValue.size()), qlonglong(refused.size()));
    return broken;
}
} // namespace

namespace {
struct Office {
    QList<int> letterSets, bidSets;
};

// A data file with two letter sets (letters each) and five bid sets (bids between them),
// a third of the confirmed bids with an outcome and a bond.
Office fill(const QString &file, const QString &tmp, int letters, int bids)
{
    Office o;
    o.bidSets = FillBids(file, bids, 5).itemIds;
    FillOutcomes(file, 30);
    const QString letterFile = tmp + QStringLiteral("/letters.mdb");
    const int from = FillLetters(letterFile, letters);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("office-fill"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("ATTACH DATABASE '%1' AS l").arg(letterFile));
        for (int year : {2009, 2010}) {
            q.exec(QStringLiteral("INSERT INTO R_Item (Year, YearText, CorpName) SELECT Year+%1, YearText, CorpName"
                                  " FROM l.R_Item WHERE ItemID=%2")
                       .arg(year - 2009)
                       .arg(from));
            const int set = q.lastInsertId().toInt();
            if (!q.exec(QStringLiteral("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Introducer,"
                                       " DateStart, Transactor, SignUpCost) SELECT %1, RefNumber, ProjectName,"
                                       " BuildUnits, Introducer, DateStart, Transactor, SignUpCost FROM l.R_RefList")
                            .arg(set)))
                throw std::runtime_error("cannot copy the letters");
            o.letterSets << set;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("office-fill"));
    return o;
}

// Runs the mix; the figures as BENCH rows, the invariants as one. Non-zero when one broke.
int run(bool server, int clerks, int seconds, bool paced, int letters, int bids)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Data.mdb"));
    const Office o = fill(file, tmp.path(), letters, bids);
    std::unique_ptr<bench::Cluster> cluster;
    QString uri, target = file;
    if (server) {
        // The suite's run gets a cluster of its own from a ctest fixture (stopped also when this fails).
        const QString started = qEnvironmentVariable("KORVEL_OFFICE_PG_DIR");
        cluster = started.isEmpty() ? std::make_unique<bench::Cluster>(tmp.filePath(QStringLiteral("pg")))
                                    : std::make_unique<bench::Cluster>(started, bench::Cluster::Started{});
        uri = cluster->newDatabase(QStringLiteral("office"));
        QString error;
        if (!DataCopy::copy(file, uri, QStringLiteral("$Mirtal$"), nullptr, &error))
            throw std::runtime_error(error.toStdString());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("office-admin"));
            if (!Database::openServer(db, uri, &error))
                throw std::runtime_error(error.toStdString());
            // The roles of the rights first (a copy brings the rows, not the roles).
            if (!ServerRoles::setUp(db, &error))
                throw std::runtime_error(error.toStdString());
            for (int i = 0; i < clerks; ++i)
                if (!ServerRoles::addUser(db, QStringLiteral("clerk%1").arg(i), Password, clerkRights(), &error))
                    throw std::runtime_error(error.toStdString());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("office-admin"));
        target.clear();
    }
    const std::string mode = server ? "server" : "one data file";
    // The stress pass (no pause; the server restarted midway) shows the waits and the
    // invariants at the most the machine can do; the goals are held by the paced pass.
    const int pace = paced ? PaceMs : 0;
    double registerOne = 0;
    if (paced) {
        const Journal one = runClerks(tmp.path(), target, uri, nullptr, 1, seconds, o.letterSets, o.bidSets, "one",
                                      pace);
        std::printf("%s, one clerk, pauses of 0-%d ms:\n", mode.c_str(), 2 * pace);
        printSteps(one, mode);
        registerOne = percentile(one.times.value(0), 0.95);
    }
    int failed = 0;
    for (const bool stress : {true, false}) {
        if (!stress && !paced)
            break;
        const std::string what = std::to_string(clerks) + " clerks, " + std::to_string(seconds) + " s, "
            + (stress ? std::string("no pause") : "pauses of 0-" + std::to_string(2 * pace) + " ms");
        const Journal j = runClerks(tmp.path(), target, uri, stress ? cluster.get() : nullptr, clerks, seconds,
                                    o.letterSets, o.bidSets, stress ? "many" : "paced", stress ? 0 : pace);
        std::printf("%s, %s%s:\n", mode.c_str(), what.c_str(), server && stress ? ", the server restarted midway" : "");
        printSteps(j, mode);

        // The invariants, read through the stores as the parent's own connection.
        if (server)
            qputenv("KORVEL_DATABASE", uri.toUtf8());
        DataFrmCon = new TDataFrmCon;
        DataFrmCon->DataPath = file;
        const QStringList broken = check(j, server && stress, o.letterSets, o.bidSets);
        for (const QString &b : broken)
            std::printf("  BROKEN: %s\n", qPrintable(b));
        delete DataFrmCon;
        DataFrmCon = nullptr;
        // The file pass after this one starts its clerks with this environment.
        qunsetenv("KORVEL_DATABASE");

        const double save = percentile(j.times.value(2), 0.95), open = percentile(j.times.value(0), 0.95);
        double slowest = 0;
        for (const QList<double> &v : j.times)
            for (double x : v)
                slowest = std::max(slowest, x);
        const std::string prefix = "office (" + mode + ", " + what + "): ";
        int saves = 0;
        for (int s : {2, 3, 5, 6})
            saves += j.times.value(s).size();
        const std::string saveRow = prefix + "p95 save letter, " + std::to_string(int(saves / j.wallS)) + " saves/s";
        if (stress) {
            // Figures only: the goals are for clerks who pause as people do.
            bench::row(saveRow, save, 0, {}, 0);
            if (paced)
                bench::row(prefix + "p95 open register against one clerk", open, registerOne, "one clerk", 0);
            // A wait on another copy's write is bounded by the busy timeout (5 s) and then said.
            if (!server)
                bench::row(prefix + "slowest step (waits on the other copies)", slowest, 0, {}, 0, "<= 5000 ms",
                           slowest <= 5000);
        } else {
            bench::row(saveRow, save, 0, {}, 0, "<= 50 ms", save <= 50);
            bench::row(prefix + "p95 open register against one clerk", open, registerOne, "one clerk", 0, "<= 1.5x",
                       open <= 1.5 * registerOne);
        }
        bench::row(prefix + (broken.isEmpty() ? "invariants hold" : "invariants FAILED"), 0, 0, {}, 0, "all hold",
                   broken.isEmpty());
        failed += int(!broken.isEmpty());
    }
    return failed ? 1 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.value(1) == QLatin1String("--clerk"))
            return clerk(a.value(2), a.value(3), a.value(4).toInt(), a.value(5).toInt(), a.value(6).toInt(), a.value(7),
                         a.value(8), intList(a.value(9)), intList(a.value(10)), a.value(11).toInt());
        if (a.value(1) == QLatin1String("--check"))
            return run(a.value(2) == QLatin1String("server"), std::max(1, a.value(3).toInt()),
                       std::max(1, a.value(4).toInt()), false, 2000, 500);
        const int seconds = std::max(1, a.value(1, QStringLiteral("60")).toInt());
        const int clerks = std::max(1, a.value(2, QStringLiteral("10")).toInt());
        const QString only = a.value(3); // "file" or "server": that mode alone
        const int server = only == u"file" ? 0 : run(true, clerks, seconds, true, 10000, 5000);
        const int file = only == u"server" ? 0 : run(false, 3, seconds, true, 10000, 5000);
        return server || file;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_office: %s\n", e.what());
        return 1;
    }
}
