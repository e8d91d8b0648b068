// Several users on one data file: a second connection stands for another user's PC,
// and two child processes (this program run again) save letters into one set at once.
#include "OlderFormat.h"
#include "ADOClass.h"
#include "AppPaths.h"
#include "BidStore.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataFile.h"
#include "ErrorHandler.h"
#include "Fixture.h"
#include "PgTest.h"
#include "LetterNumbers.h"
#include "MessageRecorder.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <thread>

class TestConcurrency : public QObject {
    Q_OBJECT
private slots:
    void otherUsersChange_data();
    void otherUsersChange();
    void ownPostsRaiseNoAlarm();
    void taskListLeavesBidEditsAlone();
    void deleteOfAGoneRowJustRemovesIt();
    void refreshTakesTheStoredRow();
    void oldFileGetsTheUniqueIndex();
    void numberTakenMeanwhile();
    void anotherCopysSaveIsWaitedFor_data();
    void anotherCopysSaveIsWaitedFor();
    void twoProcessesNumberLettersApart_data();
    void twoProcessesNumberLettersApart();
};

namespace {
const QString kSelect = QStringLiteral("Select * From R_RefList Where ItemID=? order by RefNumber");

// The other user: a connection of its own on the same data file.
struct OtherUser {
    TDataFrmCon con;
    OtherUser() { con.DataPath = AppPaths::dataFile(); }
    void exec(const QString &sql)
    {
        QSqlQuery q(con.ADOConData());
        if (!q.exec(sql))
            throw std::runtime_error(sql.toStdString());
    }
};

// Letters 甲 (number 1) and 乙 (number 2) of set 1, read by this user's data set.
struct TwoLetters {
    Fixture f;
    OtherUser him;
    TADOClass q;
    Dataset &d = *q.Query;
    explicit TwoLetters(const QVariantMap &first = {})
    {
        QVariantMap one = first;
        one.insert({{"ItemID", 1}, {"RefNumber", 1}, {"ProjectName", "甲"}});
        f.insert("R_RefList", one);
        f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 2}, {"ProjectName", "乙"}});
        q.OpenSQL(kSelect, {1});
    }
};

QString text(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const UserError &e) {
        return e.text();
    }
    return {};
}

// A data file as the format before unique letter numbers left it, then more statements.
void makeFormatOne(Fixture &f, const QStringList &more = {})
{
    // Nothing of format 4 either: the log's tables, and the connection's triggers that fill them.
    if (!Fixture::server())
        for (const QVariantList &t : f.rows("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'"))
            f.exec(QString("DROP TRIGGER temp.%1").arg(t[0].toString()));
    else
        f.exec("DROP FUNCTION IF EXISTS korvel_log_change() CASCADE");
    for (const QString &sql : olderFormat(1))
        f.exec(sql);
    for (const QString &sql : more)
        f.exec(sql);
    DataFrmCon->Close(); // the next query opens it again, as a new start would
}

// An old file where set 9 holds number 1 twice.
const QStringList kTwice = {"INSERT INTO R_RefList (ItemID, RefNumber) VALUES (9, 1)",
                            "INSERT INTO R_RefList (ItemID, RefNumber) VALUES (9, 1)"};

QStringList indexes(Fixture &f)
{
    QStringList out;
    for (const auto &r : f.rows("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='R_RefList'"
                                " AND sql IS NOT NULL ORDER BY name"))
        out << r[0].toString();
    return out;
}
} // namespace

void TestConcurrency::otherUsersChange_data()
{
    QTest::addColumn<bool>("beforeEdit"); // the other user is quicker than Edit, or only than Post
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("rewrite"); // this edit also sets every other column to what it read, as editors do
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedName"); // ProjectName of letter 1 in the file afterwards
    QTest::addColumn<QString>("storedMemo");
    QTest::addColumn<int>("rows"); // rows the data set holds afterwards
    const QString stale = Dataset::StaleText(), gone = Dataset::DeletedText();
    // Only a column this edit changes counts: another user's change to any other column
    // is kept, also when the edit sets that column again to the value it read.
    for (bool before : {true, false}) {
        const char *when = before ? "before Edit: " : "before Post: ";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString(when) + name)) << before;
        };
        row("same column") << "UPDATE R_RefList SET ProjectName='他的' WHERE RefNumber=1" << false << stale << "他的"
                           << "" << 2;
        row("same column, others rewritten")
            << "UPDATE R_RefList SET ProjectName='他的' WHERE RefNumber=1" << true << stale << "他的"
            << "" << 2;
        row("other column") << "UPDATE R_RefList SET Memo='他的备注' WHERE RefNumber=1" << false << ""
                            << "我的"
                            << "他的备注" << 2;
        row("other column, rewritten as read") << "UPDATE R_RefList SET Memo='他的备注' WHERE RefNumber=1" << true << ""
                                               << "我的"
                                               << "他的备注" << 2;
        row("null to value") << "UPDATE R_RefList SET SignUpCost=0 WHERE RefNumber=1" << true << ""
                             << "我的"
                             << "" << 2;
        row("deleted") << "DELETE FROM R_RefList WHERE RefNumber=1" << false << gone << ""
                       << "" << 1;
        row("other row") << "UPDATE R_RefList SET ProjectName='他的' WHERE RefNumber=2" << false << ""
                         << "我的"
                         << "" << 2;
        row("same values written") << "UPDATE R_RefList SET ProjectName='甲', Memo=NULL WHERE RefNumber=1" << false
                                   << ""
                                   << "我的"
                                   << "" << 2;
    }
}

void TestConcurrency::otherUsersChange()
{
    QFETCH(bool, beforeEdit);
    QFETCH(QString, other);
    QFETCH(bool, rewrite);
    QFETCH(QString, message);
    QFETCH(QString, storedName);
    QFETCH(QString, storedMemo);
    QFETCH(int, rows);
    TwoLetters t({{"CountCost", 2.5}});
    Fixture &f = t.f;
    OtherUser &him = t.him;
    Dataset &d = t.d;
    QSignalSpy updated(&d, &Dataset::rowUpdated);
    const QVariantList read = {d.Value("Memo"), d.Value("SignUpCost"), d.Value("CountCost")};
    const QString said = text([&] {
        if (beforeEdit)
            him.exec(other);
        d.Edit();
        d.SetField("ProjectName", "我的");
        if (rewrite) {
            d.SetField("Memo", read[0]);
            d.SetField("SignUpCost", read[1]);
            d.SetField("CountCost", read[2]);
        }
        if (!beforeEdit)
            him.exec(other);
        d.Post();
    });
    QCOMPARE(said, message);
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(d.RecordCount(), rows);
    const auto stored = f.rows("SELECT ProjectName, COALESCE(Memo, '') FROM R_RefList WHERE RefNumber=1");
    if (storedName.isEmpty()) {
        QVERIFY(stored.isEmpty());
        QCOMPARE(d.AsInteger("RefNumber"), 2); // the deleted letter left, the cursor on the next
        return;
    }
    QCOMPARE(stored, (QList<QVariantList>{{storedName, storedMemo}}));
    // The data set shows what the file holds, and said so to the grids.
    QVERIFY(d.Locate("RefNumber", 1));
    QCOMPARE(d.AsString("ProjectName"), storedName);
    QCOMPARE(d.AsString("Memo"), storedMemo);
    QCOMPARE(d.AsFloat("CountCost"), 2.5);
    const QVariant cost = f.scalar("SELECT SignUpCost FROM R_RefList WHERE RefNumber=1");
    QCOMPARE(d.Value("SignUpCost").isNull(), cost.isNull());
    QCOMPARE(d.AsFloat("SignUpCost"), cost.toDouble());
    QVERIFY(!updated.isEmpty());
    if (!message.isEmpty()) {
        // Once told, the user may go on: the next edit starts from the stored row.
        d.Edit();
        d.SetField("ProjectName", "再改");
        d.Post();
        QCOMPARE(f.scalar("SELECT Memo FROM R_RefList WHERE RefNumber=1").toString(), storedMemo);
        QCOMPARE(f.scalar("SELECT ProjectName FROM R_RefList WHERE RefNumber=1").toString(), QString("再改"));
    }
}

void TestConcurrency::ownPostsRaiseNoAlarm()
{
    // What this data set wrote or read back is what the table holds, in every kind.
    Fixture f;
    TADOClass q;
    q.OpenSQL(kSelect, {1});
    Dataset &d = *q.Query;
    d.Append();
    d.SetField("ItemID", 1);
    d.SetField("RefNumber", "0042");
    d.SetField("DateStart", QDate(2009, 5, 10));
    d.SetField("SignUpCost", "12.3");
    d.SetField("ElseCost", 7);
    d.SetField("IntContact", 13800000000LL);
    d.Post();
    for (const char *field : {"Memo", "CountCost", "BlankOut", "DateEnd"}) {
        d.Edit();
        d.SetField(field, field == QLatin1String("DateEnd") ? QVariant(QDate(2009, 6, 9)) : QVariant("1"));
        d.Post();
    }
    QCOMPARE(f.rows("SELECT RefNumber, SignUpCost, ElseCost, IntContact, Memo, CountCost, BlankOut, DateEnd"
                    " FROM R_RefList"),
             (QList<QVariantList>{{42, 12.3, 7.0, "13800000000", "1", 1.0, 1, "2009-06-09"}}));
}

void TestConcurrency::taskListLeavesBidEditsAlone()
{
    // A colleague opening the task list on a new day changes no bid: a price edit read
    // before it is saved without a word; a real change of the price meanwhile is refused.
    Fixture f;
    OtherUser him;
    const QDate day = Clock::today().addDays(3);
    f.insert("B_BidList",
             {{"ItemID", 1}, {"ProjectName", "东区"}, {"BidDate", day}, {"CountDown", 9}, {"GcCost", 100}});
    TADOClass q;
    q.OpenSQL("Select * From B_BidList");
    Dataset &d = *q.Query;
    TADOClass list;
    BidStore::openTaskList(list, Clock::today());
    QCOMPARE(list.Query->AsInteger("CountDown"), 3);
    const QString said = text([&] {
        d.Edit();
        d.SetField("GcCost", 120);
        d.Post();
    });
    QCOMPARE(said, QString());
    QCOMPARE(f.rows("SELECT GcCost, CountDown FROM B_BidList"), (QList<QVariantList>{{120.0, 9}}));
    him.exec("UPDATE B_BidList SET GcCost=130");
    const QString refused = text([&] {
        d.Edit();
        d.SetField("GcCost", 140);
        d.Post();
    });
    QCOMPARE(refused, Dataset::StaleText());
    QCOMPARE(f.scalar("SELECT GcCost FROM B_BidList").toDouble(), 130.0);
    QCOMPARE(d.AsFloat("GcCost"), 130.0);
}

void TestConcurrency::deleteOfAGoneRowJustRemovesIt()
{
    TwoLetters t;
    t.him.exec("DELETE FROM R_RefList WHERE RefNumber=1");
    t.d.Delete();
    QCOMPARE(t.d.RecordCount(), 1);
    QCOMPARE(t.d.AsString("ProjectName"), QString("乙"));
    QCOMPARE(t.f.scalar("SELECT count(*) FROM R_RefList").toInt(), 1);
}

void TestConcurrency::refreshTakesTheStoredRow()
{
    TwoLetters t;
    Dataset &d = t.d;
    OtherUser &him = t.him;
    him.exec("UPDATE R_RefList SET ProjectName='他的' WHERE RefNumber=1");
    QVERIFY(d.Refresh());
    QCOMPARE(d.AsString("ProjectName"), QString("他的"));
    const QVariant key = d.KeyValue();
    d.Next();
    QVERIFY(d.LocateKey(key));
    QCOMPARE(d.AsInteger("RefNumber"), 1);
    him.exec("DELETE FROM R_RefList WHERE RefNumber=1");
    QVERIFY(!d.Refresh());
    QCOMPARE(d.RecordCount(), 1);
    QVERIFY(!d.LocateKey(key));
    QCOMPARE(d.AsString("ProjectName"), QString("乙"));
}

void TestConcurrency::oldFileGetsTheUniqueIndex()
{
    if (PgTest::serverMode())
        QSKIP("a server database is made at the current format; only data files are upgraded");
    Fixture f;
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 5}});
    f.insert("R_RefList", {{"ItemID", 2}, {"RefNumber", 5}});
    f.insert("R_RefList", {{"ItemID", 2}});
    f.insert("R_RefList", {{"ItemID", 2}}); // letters without a number do not clash
    makeFormatOne(f);
    QCOMPARE(indexes(f), (QStringList{"R_RefList_Date", "R_RefList_Name", "R_RefList_Number"}));
    QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(), DataFile::FormatVersion);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 5}}));

    // A file already holding a number twice keeps its plain index and stays readable; the
    // steps after that one still come.
    makeFormatOne(f, {"INSERT INTO R_RefList (ItemID, RefNumber) VALUES (1, 5)"});
    QCOMPARE(indexes(f), (QStringList{"R_RefList_Date", "R_RefList_Item", "R_RefList_Name"}));
    QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(), DataFile::FormatVersion);
    QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Deferred'").toString(), QString("2"));
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 5);
    // Mended by hand, it gets the index at the next start.
    f.exec("DELETE FROM R_RefList WHERE ID=(SELECT max(ID) FROM R_RefList)");
    DataFrmCon->Close();
    QCOMPARE(indexes(f), (QStringList{"R_RefList_Date", "R_RefList_Name", "R_RefList_Number"}));
    QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name='Deferred'").toInt(), 0);
}

void TestConcurrency::numberTakenMeanwhile()
{
    // Both on a new file (the unique index) and on an old one without it (the
    // transaction alone keeps numbers apart).
    for (bool oldFile : {false, true}) {
        if (oldFile && PgTest::serverMode())
            break; // only data files come in the older format
        Fixture f;
        MessageRecorder rec;
        f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 7}, {"ProjectName", "甲"}});
        if (oldFile)
            makeFormatOne(f, kTwice);
        OtherUser him;
        TADOClass q;
        q.OpenSQL(kSelect, {1});
        const qint64 proposed = LetterNumbers::NextOfSet(1).toLongLong();
        QCOMPARE(proposed, 8);
        him.exec("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, 8, '他的')");
        him.exec("INSERT INTO R_RefList (ItemID, RefNumber, ProjectName) VALUES (1, 9, '他的')");

        auto r = LetterNumbers::Store(q.Query, 1, proposed, true, {{"ProjectName", "我的"}});
        QCOMPARE(int(r.outcome), int(LetterNumbers::Result::Renumbered));
        QCOMPARE(r.number, 10);
        QCOMPARE(q.Query->AsInteger("RefNumber"), 10);
        // A typed number in use is refused, nothing stored; a free one is stored as typed.
        r = LetterNumbers::Store(q.Query, 1, 9, false, {{"ProjectName", "手工"}});
        QCOMPARE(int(r.outcome), int(LetterNumbers::Result::Taken));
        r = LetterNumbers::Store(q.Query, 1, 3, false, {{"ProjectName", "手工"}});
        QCOMPARE(int(r.outcome), int(LetterNumbers::Result::Stored));
        QCOMPARE(q.Query->RecordCount(), 3);
        QCOMPARE(f.rows("SELECT RefNumber, ProjectName FROM R_RefList WHERE ItemID=1 ORDER BY RefNumber"),
                 (QList<QVariantList>{{3, "手工"}, {7, "甲"}, {8, "他的"}, {9, "他的"}, {10, "我的"}}));
        QCOMPARE(rec.count(), 0);
    }
}

namespace {
// The child: saves count letters into set through the editor's numbering, each with a
// number proposed beforehand as the editor does. Exit 0 when every one was stored.
int saveLetters(const QStringList &args)
{
    const QString dir = args.value(2), tag = args.value(5);
    const qint64 set = args.value(3).toLongLong();
    const int count = args.value(4).toInt();
    AppPaths::setAppDir(dir);
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = AppPaths::dataFile();
    MessageRecorder rec;
    // Both start together: the parent makes the go file once both are running.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(dir + QStringLiteral("/go")) && waited.elapsed() < 20000)
        QThread::msleep(5);
    int stored = 0, renumbered = 0;
    try {
        TADOClass list;
        list.OpenSQL(kSelect, {set});
        for (int i = 0; i < count; ++i) {
            const qint64 proposed = LetterNumbers::NextOfSet(set).toLongLong();
            QThread::msleep(1); // the editor is open a moment: the other process may save meanwhile
            const auto r = LetterNumbers::Store(list.Query, set, proposed, true,
                                                {{"ProjectName", tag + QString::number(i)}, {"BuildUnits", "建设局"}});
            stored += r.outcome != LetterNumbers::Result::Taken;
            renumbered += r.outcome == LetterNumbers::Result::Renumbered;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(tag), e.what());
    }
    for (const QString &t : rec.texts())
        std::fprintf(stderr, "%s said: %s\n", qPrintable(tag), qPrintable(t));
    std::printf("%d %d\n", stored, renumbered);
    return stored == count && rec.count() == 0 ? 0 : 1;
}
} // namespace

void TestConcurrency::anotherCopysSaveIsWaitedFor_data()
{
    QTest::addColumn<int>("holdMs"); // how long the other copy holds the file's write lock
    QTest::addColumn<bool>("saved");
    QTest::newRow("a save's moment") << 300 << true;
    QTest::newRow("longer than the wait") << 6500 << false;
}

void TestConcurrency::anotherCopysSaveIsWaitedFor()
{
    QFETCH(int, holdMs);
    QFETCH(bool, saved);
    if (PgTest::serverMode())
        QSKIP("a server orders its clients' writes itself");
    TwoLetters t;
    std::atomic<bool> holding{false};
    int committed = SQLITE_ERROR;
    std::thread other([&] {
        sqlite3 *h = nullptr;
        if (sqlite3_open(AppPaths::dataFile().toUtf8().constData(), &h) == SQLITE_OK) {
            sqlite3_busy_timeout(h, 10000);
            if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                committed = sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        holding = true;
        sqlite3_close(h);
    });
    while (!holding)
        std::this_thread::yield();
    t.d.Edit();
    t.d.SetField("ProjectName", "我的");
    const QString said = text([&] { t.d.Post(); });
    other.join();
    QCOMPARE(committed, SQLITE_OK);
    // Waited for, or refused in the clerk's words after the wait, the letter as it was.
    QCOMPARE(said, saved ? QString() : SqlFault::refusal(SqlFault::Kind::Busy));
    QCOMPARE(t.f.scalar("SELECT ProjectName FROM R_RefList WHERE RefNumber=1").toString(),
             QString(saved ? "我的" : "甲"));
}

void TestConcurrency::twoProcessesNumberLettersApart_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("unique index") << false;
    QTest::newRow("old file holding a number twice") << true;
}

void TestConcurrency::twoProcessesNumberLettersApart()
{
    QFETCH(bool, oldFile);
    if (oldFile && PgTest::serverMode())
        QSKIP("only data files come in the older format");
    const int each = 200;
    Fixture f;
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 1000}, {"ProjectName", "第一张"}});
    if (oldFile)
        makeFormatOne(f, kTwice);
    DataFrmCon->Close();
    QProcess a, b;
    for (auto [p, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {"--save-letters", f.dir(), "1", QString::number(each), tag});
        QVERIFY(p->waitForStarted());
    }
    QFile go(f.dir() + "/go");
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    for (QProcess *p : {&a, &b}) {
        QVERIFY(p->waitForFinished(300000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        const QStringList counts = QString::fromLatin1(p->readAllStandardOutput()).split(' ');
        QCOMPARE(counts.value(0).trimmed().toInt(), each);
        qInfo("renumbered after a clash: %s", qPrintable(counts.value(1).trimmed()));
    }
    // Every letter is there, numbered 1000 to 1400 without a gap or a repeat.
    QCOMPARE(f.rows("SELECT count(*), count(DISTINCT RefNumber), min(RefNumber), max(RefNumber) FROM R_RefList"
                    " WHERE ItemID=1"),
             (QList<QVariantList>{{2 * each + 1, 2 * each + 1, 1000, 1000 + 2 * each}}));
    for (const char *tag : {"A", "B"})
        QCOMPARE(
            f.scalar("SELECT count(DISTINCT ProjectName) FROM R_RefList WHERE ProjectName LIKE ?", {QString(tag) + "%"})
                .toInt(),
            each);
    QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name='Deferred'").toInt(), oldFile ? 1 : 0);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--save-letters"))
        return saveLetters(args);
    TestConcurrency t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_concurrency.moc"
