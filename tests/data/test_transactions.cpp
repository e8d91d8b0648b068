// All or nothing: commands that write several rows, failing part-way for real.
#include "TestSession.h"
#include "ADOClass.h"
#include "AddRefItem.h"
#include "BidItem.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PubModule.h"
#include "Purview.h"
#include "RefItem.h"
#include "TransactionGuard.h"
#include "UserMg.h"
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
using Snapshot = Fixture::Snapshot;
// Taken once as the baseline before the fault is armed and again after each run; sameTables
// compares two of these.
Snapshot snapshot(const Fixture &f) { return f.snapshot(); }

// What a grid shows, one text per row with its cells joined.
QStringList shown(DataGrid *g)
{
    // One text per grid row, cells in the order of g->columns() joined by '|', so a set row reads
    // like "2008|甲公司"; the grid's column order must match the SELECT that stored() runs.
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList cells;
        for (const GridColumn &c : g->columns())
            cells << g->cellText(r, c.name);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Builds the same shape as shown() from the file's rows, each value turned to text (a null becomes
// an empty string), so the two lists compare row for row.
QStringList stored(const Fixture &f, const QString &sql)
{
    QStringList out;
    for (const auto &row : f.rows(sql)) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Table by table, naming the first that differs.
bool sameTables(const Snapshot &now, const Snapshot &before)
{
    // Walks the baseline's tables and warns about the first whose contents changed; a table that
    // exists only in `now` gets no warning here.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (now.value(it.key()) != it.value()) {
            qWarning("table %s differs", qPrintable(it.key()));
            return false;
        }
    // Reached only when every baseline table matches; comparing the key lists also fails when a
    // table was added or dropped.
    return now.keys() == before.keys();
}

// Keeps only messages with the single OK button, so questions such as the delete confirmations
// answered with Yes are left out and each run counts only its notices.
QStringList notices(const MessageRecorder &rec)
{
    QStringList out;
    for (const auto &m : rec.messages())
        if (m.buttons == MsgButtons::OK)
            out << m.text;
    return out;
}

// Rights text granting P1 to P23, one "Pn=1" line each ending in CRLF; used for the session's
// rights and as the extra user's Pur.
QString allRights()
{
    QString text;
    for (int n = 1; n <= 23; ++n)
        text += QStringLiteral("P%1=1\r\n").arg(n);
    return text;
}

// Runs one command in the window it belongs to; the window's grid is handed back.
using Command = std::function<void(ModalDriver &, MessageRecorder &, QDialog *)>;

// Queues the answer for the next TFrmAddRefItem the driver sees, so it must be queued before the
// action that opens the editor; the dialog's own result is handed back to the window.
void setEditor(ModalDriver &d, const QString &name)
{
    d.then<TFrmAddRefItem>([name](TFrmAddRefItem *e) {
        e->show();
        e->TxtCorpName->setText(name);
        e->BtnOK->click();
        return e->result();
    });
}

// Built once on first use; each entry selects a row, queues whatever answer its dialog or question
// needs, then triggers the window's action.
const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> c = {
        {"create set",
         [](ModalDriver &d, MessageRecorder &, QDialog *w) {
             setEditor(d, "新帐套");
             static_cast<TFrmRefItem *>(w)->dxBarAdd->trigger();
         }},
        {"change set",
         [](ModalDriver &d, MessageRecorder &, QDialog *w) {
             auto *list = static_cast<TFrmRefItem *>(w);
             // Row 1 is the second set, the 2009 one, so the rename works on a set other than the
             // first.
             list->ItemList()->MoveTo(1);
             setEditor(d, "改名");
             list->dxBarReName->trigger();
         }},
        {"delete set",
         [](ModalDriver &, MessageRecorder &rec, QDialog *w) {
             auto *list = static_cast<TFrmRefItem *>(w);
             list->ItemList()->MoveTo(0);
             // Queued before the trigger so the delete's confirmation question is answered Yes
             // when it is asked.
             rec.answer(MsgAnswer::Yes);
             list->dxBarDel->trigger();
         }},
        {"delete bid set",
         [](ModalDriver &, MessageRecorder &rec, QDialog *w) {
             auto *list = static_cast<TFrmBidItem *>(w);
             list->ItemList()->MoveTo(0);
             rec.answer(MsgAnswer::Yes);
             list->dxBarDel->trigger();
         }},
        {"delete user",
         [](ModalDriver &, MessageRecorder &rec, QDialog *w) {
             // Moves to the second user row, so the user deleted is not the row at 0.
             static_cast<TFrmUserMg *>(w)->ADOQuery->Query->MoveTo(1);
             rec.answer(MsgAnswer::Yes);
             w->findChild<QAction *>("dxBardel")->trigger();
         }},
        {"grant",
         [](ModalDriver &, MessageRecorder &, QDialog *w) {
             static_cast<TFrmPurview *>(w)->ADOQuery->Query->MoveTo(1);
             // Clearing every right before OK makes the grant write an UPDATE to I_SysUser, the
             // statement the grant row makes fail.
             w->findChild<QPushButton *>("BtnUnSelAll")->click();
             w->findChild<QPushButton *>("BtnOK")->click();
         }},
    };
    return c;
}
} // namespace

class TestTransactions : public QObject {
    Q_OBJECT
private slots:
    void failingStepLeavesFileAndWindowAsBefore_data();
    void failingStepLeavesFileAndWindowAsBefore();
    void guardNestsCommitsAndRollsBack();
    void rollbackPutsDataSetRowsBack();
};

void TestTransactions::failingStepLeavesFileAndWindowAsBefore_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("failOn");  // the statement made to fail: "<when> ON <table>"
    QTest::addColumn<QString>("message"); // the one message shown (a part of it)
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("gridSql"); // what the window's grid must show afterwards
    const QString sets = "SELECT Year, CorpName FROM R_Item ORDER BY ItemID";
    const QString users = "SELECT Name FROM I_SysUser ORDER BY ID";
    // Rows that fail on the letters or projects expect this wrapper text in the notice rather than
    // the fault's own "boom".
    const QString wrapper = "执行更新数据失败，请检查！";
    QTest::newRow("create set: its company row") << "create set"
                                                 << "INSERT ON R_Corp"
                                                 << "boom"
                                                 << "sets" << sets;
    QTest::newRow("change set: its company row") << "change set"
                                                 << "UPDATE ON R_Corp"
                                                 << "boom"
                                                 << "sets" << sets;
    QTest::newRow("delete set: its letters") << "delete set"
                                             << "DELETE ON R_RefList" << wrapper << "sets" << sets;
    QTest::newRow("delete set: the set itself") << "delete set"
                                                << "DELETE ON R_Item"
                                                << "boom"
                                                << "sets" << sets;
    const QString bidSets = "SELECT Year, ItemName FROM B_Item ORDER BY ItemID";
    QTest::newRow("delete bid set: its projects") << "delete bid set"
                                                  << "DELETE ON B_BidList" << wrapper << "bid sets" << bidSets;
    QTest::newRow("delete bid set: the set itself") << "delete bid set"
                                                    << "DELETE ON B_Item"
                                                    << "boom"
                                                    << "bid sets" << bidSets;
    QTest::newRow("delete user") << "delete user"
                                 << "DELETE ON I_SysUser"
                                 << "boom"
                                 << "users" << users;
    QTest::newRow("grant") << "grant"
                           << "UPDATE ON I_SysUser"
                           << "boom"
                           << "purview" << users;
}

void TestTransactions::failingStepLeavesFileAndWindowAsBefore()
{
    QFETCH(QString, command);
    QFETCH(QString, failOn);
    QFETCH(QString, message);
    QFETCH(QString, window);
    QFETCH(QString, gridSql);
    Fixture f;
    // Admin with all rights, so every command reaches its writes and no rights refusal adds a
    // notice.
    CurrentSession().operatorName = "admin";
    CurrentSession().rights = Permissions::parse(allRights());
    // Two sets, each with a company row and two letters numbered year*1000+n, e.g. 2008001 and
    // 2008002 for the 2008 set.
    for (const auto &[year, name] : {std::pair{2008, "甲公司"}, std::pair{2009, "乙公司"}}) {
        const qint64 id = f.insert("R_Item",
                                   {{"Year", year}, {"YearText", QString("%1年").arg(year)}, {"CorpName", name}});
        f.insert("R_Corp", {{"ItemID", id}, {"CorpName", name}, {"CorpTel", "0571"}});
        for (int n = 1; n <= 2; ++n)
            f.insert("R_RefList", {{"ItemID", id}, {"RefNumber", year * 1000 + n}, {"ProjectName", "工程"}});
    }
    for (const auto &[year, name] : {std::pair{2008, "甲投标"}, std::pair{2009, "乙投标"}}) {
        const qint64 id = f.insert("B_Item",
                                   {{"Year", year}, {"YearText", QString("%1年").arg(year)}, {"ItemName", name}});
        for (int n = 1; n <= 2; ++n)
            f.insert("B_BidList", {{"ItemID", id}, {"ProjectName", QString("工程%1").arg(n)}, {"BidAffirm", n % 2}});
    }
    f.insert("I_SysUser", {{"Name", "李四"}, {"Pass", ""}, {"Pur", allRights()}});
    // The baseline is taken before failOn, so it holds the data as seeded with no fault armed.
    const Snapshot before = snapshot(f);
    f.failOn(failOn);

    MessageRecorder rec;
    ModalDriver d;
    // The command column must name a key of commands(); each row's command is run twice, once
    // failing and once not.
    const Command run = commands()[command];
    d.then([&](QDialog *w) {
        w->show();
        // The users and purview windows both carry their grid as cxGridUser.
        const char *gridName = window == "sets" ? "cxGridRefItem"
            : window == "bid sets"              ? "cxGridBidItem"
                                                : "cxGridUser";
        auto *grid = w->findChild<DataGrid *>(gridName);
        // QCOMPARE and QVERIFY return from the function they sit in, so they live in this void
        // lambda; a failure ends only the checks, and the handler still rejects the window below.
        [&] {
            run(d, rec, w);
            QCOMPARE(notices(rec).size(), 1);
            QVERIFY2(notices(rec)[0].contains(message), qPrintable(notices(rec)[0]));
            QVERIFY(sameTables(snapshot(f), before));
            QCOMPARE(shown(grid), stored(f, gridSql));

            // Nothing is left half open: without the fault the same command goes through.
            f.stopFailing();
            rec.clear();
            run(d, rec, w);
            // Only the grant shows a notice when it succeeds; every other command succeeds
            // silently.
            QCOMPARE(notices(rec), command == "grant" ? QStringList{"授权成功!"} : QStringList());
            QVERIFY(snapshot(f) != before);
            QCOMPARE(shown(grid), stored(f, gridSql));
        }();
        return int(QDialog::Rejected);
    });
    // Opening the window runs the queued handler, which drives both runs and then closes it.
    if (window == "sets")
        FrmClass::ShowRefItem(CurrentSession());
    else if (window == "bid sets")
        FrmClass::ShowBidItem(CurrentSession(), 1);
    else if (window == "users")
        FrmClass::ShowUserMg();
    else
        FrmClass::ShowPurview();
    // Every queued answer was used, so the editor dialog that create and change expect really
    // opened.
    QCOMPARE(d.pending(), 0);
}

void TestTransactions::guardNestsCommitsAndRollsBack()
{
    Fixture f;
    MessageRecorder rec;
    const auto count = [&] { return f.scalar("SELECT count(*) FROM E_XMJL").toInt(); };
    const auto add = [](const QString &name) {
        TADOClass q;
        q.SetSQL("Insert Into E_XMJL (Name) Values (?)", {name});
        q.Execute(q.GetSQL(), "ExecSQL");
    };
    {
        TransactionGuard outer;
        add("甲");
        {
            TransactionGuard inner; // joins: its commit writes nothing yet
            add("乙");
            inner.commit();
        }
        // Only the outer commit writes, storing both 甲 and 乙.
        outer.commit();
    }
    QCOMPARE(count(), 2);

    { // left without commit
        // Destroyed without commit, so 丙 is rolled back and the count stays 2.
        TransactionGuard tx;
        add("丙");
    }
    QCOMPARE(count(), 2);

    // An inner level left uncommitted undoes the outer level's work too.
    bool aborted = false;
    // The uncommitted inner level makes the command end in CommandAborted inside this try, and 丁
    // is undone with it.
    try {
        TransactionGuard outer;
        add("丁");
        {
            TransactionGuard inner;
        }
        outer.commit();
    } catch (const CommandAborted &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(count(), 2);

    // A failing statement stops the command at once, after one message.
    aborted = false;
    // The bad insert throws CommandAborted out of Execute at once, so 己 and the commit never run
    // and 戊 is rolled back.
    try {
        TransactionGuard tx;
        add("戊");
        TADOClass q;
        q.SetSQL("Insert Into NoSuchTable (Name) Values (?)", {"x"});
        q.Execute(q.GetSQL(), "ExecSQL");
        add("己");
        tx.commit();
    } catch (const CommandAborted &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(count(), 2);
    QCOMPARE(rec.texts(), QStringList{"执行SQL更新操作失败，请检查！"});

    // Outside a guard the wrapper goes on as before: each statement stands alone.
    add("庚");
    TADOClass bad;
    bad.SetSQL("Insert Into NoSuchTable (Name) Values (?)", {"x"});
    bad.Execute(bad.GetSQL(), "ExecSQL");
    add("辛");
    QCOMPARE(count(), 4);
}

void TestTransactions::rollbackPutsDataSetRowsBack()
{
    Fixture f;
    for (const char *name : {"甲", "乙", "丙"})
        f.insert("E_XMJL", {{"Name", QString::fromUtf8(name)}});
    TADOClass q;
    q.OpenSQL("Select * From E_XMJL");
    Dataset &d = *q.Query;
    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < d.RecordCount(); ++r)
            out << d.TextAt(r, d.FieldIndex("Name"));
        return out;
    };
    {
        // Trace: delete 甲 gives 乙,丙; edit 乙 gives 改,丙; append gives 改,丙,新; delete row 1 gives 改,新;
        // the pending append adds 未存.
        TransactionGuard tx;
        d.MoveTo(0);
        d.Delete();
        d.Edit();
        d.SetField("Name", "改");
        d.Post();
        d.Append();
        d.SetField("Name", "新");
        d.Post();
        d.MoveTo(1);
        d.Delete();
        d.Append(); // still pending when the guard goes
        d.SetField("Name", "未存");
        QCOMPARE(names(), (QStringList{"改", "新", "未存"}));
    }
    // The rollback restores the original rows in their order and drops the unsaved append,
    // matching the file row for row.
    QCOMPARE(names(), (QStringList{"甲", "乙", "丙"}));
    QCOMPARE(stored(f, "SELECT Name FROM E_XMJL ORDER BY ID"), names());
    // Leaving the guard also ends the pending insert and puts the cursor on the first row.
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(d.AsString("Name"), QString("甲"));
}

QTEST_MAIN(TestTransactions)
#include "test_transactions.moc"
