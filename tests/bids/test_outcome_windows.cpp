// Outcomes, bonds, the bond ledger and the hit rate, driven through the windows as an
// office would use them, and read back from the printed PDFs.
#include "TestSession.h"
#include "ADOClass.h"
#include "BidBuild.h"
#include "BidPrint.h"
#include "BidStore.h"
#include "BidOutcome.h"
#include "BondEdit.h"
#include "BondLedger.h"
#include "ChartParts.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "Modal.h"
#include "ModalDriver.h"
#include "HitRate.h"
#include "Report.h"
#include "Rights.h"
#include "WindowTestKit.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace WindowTestKit;

namespace {
// Inserts a B_Item row for the year and returns its ID, narrowed to int. YearText is the year
// followed by 年, so 2026 gives "2026年". The ID is what addProject takes as ItemID.
int makeSet(const Fixture &f, int year, const QString &name)
{
    return int(f.insert("B_Item", {{"Year", year}, {"YearText", QString::number(year) + "年"}, {"ItemName", name}}));
}

// Every project's ProjectName is its code plus 工程, so code "C" gives "C工程", the text the ledger
// PDF is searched for later. The new row's ID is returned.
qint64 addProject(const Fixture &f, int set, const QString &code, const QString &person, const QString &type,
                  double cost, const QString &date)
{
    return f.insert("B_BidList",
                    {{"ItemID", set},
                     {"GcCode", code},
                     {"ProjectName", code + "工程"},
                     {"Transactor", person},
                     {"BuildType", type},
                     {"GcCost", cost},
                     {"BidDate", date},
                     {"BidAffirm", 1}});
}

// Copies each .fr3 in SHIPPED_DIR into the fixture's Report folder, so prints use the shipped
// templates. QFile::copy does not overwrite an existing file, and any failed copy is ignored here.
void copyShippedTemplates(const Fixture &f)
{
    for (const QString &name : QDir(QStringLiteral(SHIPPED_DIR)).entryList({"*.fr3"}))
        QFile::copy(QStringLiteral(SHIPPED_DIR "/") + name, f.path("Report/" + name));
}

// Runs pdftotext with -layout and "-" so the text goes to standard output. If the tool takes
// longer than 30 seconds, the result is empty, and every later contains() check fails and prints
// the empty text.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Outcome {
    int outcome; // index in the outcome box: 0 not known, 1 中标 … 5 放弃
    QDate date;
    QString winner, price;
    // A rank of 0 is stored as no rank: the stored-row check reads it back through coalesce as -1
    // (D: 乙建设|66|-1). An empty price is stored the same way (C: ||-1|-1).
    int rank;
};

// Fills the outcome dialog and presses OK.
int record(TFrmBidOutcome *o, const Outcome &v)
{
    // The dialog is shown before its widgets are set, so the fill works on a visible dialog, as a
    // user's would.
    o->show();
    o->CBXOutcome->setCurrentIndex(v.outcome);
    o->OutcomeDate->setDate(v.date);
    o->TxtWinUnit->setText(v.winner);
    o->TxtWinPrice->setText(v.price);
    o->SpinRank->setValue(v.rank);
    o->BtnOK->click();
    // The dialog's result is returned so the ModalDriver handler can hand it back as that modal's
    // outcome.
    return o->result();
}

// An absent due or refunded date leaves its checkbox off and its date edit untouched. An empty
// refundAmount still fills the field; A's bond, refunded with an empty amount, is later totalled
// as fully refunded (20000).
struct Bond {
    QString kind, amount;
    QDate paid;
    std::optional<QDate> due, refunded;
    QString refundAmount;
};

int fillBond(TFrmBondEdit *e, const Bond &b)
{
    e->show();
    e->CBXKind->setCurrentText(b.kind);
    // Form and paid-to are the same for every bond; only the fields in Bond vary between cases.
    e->CBXForm->setCurrentText("转账");
    e->TxtAmount->setText(b.amount);
    e->TxtPaidTo->setText("招标代理");
    e->PaidDate->setDate(b.paid);
    // The checkbox is set before its date, and the date is set only when one is given.
    e->ChkDue->setChecked(b.due.has_value());
    if (b.due)
        e->DueDate->setDate(*b.due);
    e->ChkRefunded->setChecked(b.refunded.has_value());
    if (b.refunded)
        e->RefundDate->setDate(*b.refunded);
    e->TxtRefundAmount->setText(b.refundAmount);
    e->BtnOK->click();
    return e->result();
}
} // namespace

class TestOutcomeWindows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The fixed clock of 2026-06-30 09:00 decides the ledger statuses: C's bond, due
        // 2026-05-01, is past due, while B's, due 2026-06-01 plus 35 days (2026-07-06), is not.
        Clock::setFixed(QDateTime(QDate(2026, 6, 30), QTime(9, 0)));
        // Cleared before each test, so anOfficeDay's check of B's due date gets the default of 35
        // days.
        qunsetenv("KORVEL_BOND_REFUND_DAYS");
    }

    // Outcomes of each kind, bonds with refunds and one overdue; the ledger and the hit
    // rate by person and by type, checked against numbers worked out by hand, both printed.
    void anOfficeDay()
    {
        Fixture f;
        copyShippedTemplates(f);
        MessageRecorder rec;
        // Logs in with every right, so no window refuses an action for lack of rights.
        login(Permissions::allText());
        for (const char *name : {"钱主办", "孙主办"})
            f.insert("E_Transactor", {{"Name", name}});
        const int set = makeSet(f, 2026, "二〇二六投标");
        // 钱: A 中标, B 未中标, C 流标, F undecided; 孙: D 废标, E 放弃.
        addProject(f, set, "A", "钱主办", "房建", 100, "2026-03-01");
        addProject(f, set, "B", "钱主办", "房建", 200, "2026-03-02");
        addProject(f, set, "C", "钱主办", "市政", 50, "2026-03-03");
        addProject(f, set, "D", "孙主办", "市政", 70, "2026-03-04");
        addProject(f, set, "E", "孙主办", "房建", 30, "2026-03-05");
        addProject(f, set, "F", "钱主办", "市政", 10, "2026-03-06");
        // Entry i is recorded on grid row i, so A to E get these five in order. Row 5 (F) is never
        // visited and stays undecided.
        const QList<Outcome> outcomes = {
            {1, QDate(2026, 4, 1), "本公司", "98.5", 1}, {2, QDate(2026, 6, 1), "甲建设", "190", 3},
            {3, QDate(2026, 4, 3), "", "", 0},           {4, QDate(2026, 4, 4), "乙建设", "66", 0},
            {5, QDate(2026, 2, 28), "", "", 0}, // before the opening: asked once, answered yes
        };

        // Each handler is queued before the trigger, click or launch that opens its dialog. The
        // test requires pending() to be 0 afterwards, so every queued handler must have run.
        ModalDriver d;
        // The session points at this set; its name, 二〇二六投标, is one of the texts checked on the
        // printed ledger.
        CurrentSession().bids = {set, 2026, "二〇二六投标"};
        d.then<TFrmBidBuild>([&](TFrmBidBuild *w) {
            w->show();
            DataGrid *g = w->cxGridBidBuild;
            // Assumes the grid lists the projects in the order they were inserted, A to F.
            for (int i = 0; i < outcomes.size(); ++i) {
                g->dataSet()->MoveTo(i);
                // i is captured by value, so each handler keeps the row index it was queued for.
                d.then<TFrmBidOutcome>([&, i](TFrmBidOutcome *o) {
                    if (i < 2) {
                        // A bid bond paid, then refunded in full; B's stays out and falls due
                        // 35 days after its outcome (the default).
                        d.then<TFrmBondEdit>([&, i](TFrmBondEdit *e) {
                            return fillBond(e,
                                            {"投标保证金",
                                             i == 0 ? "20000" : "10000",
                                             QDate(2026, 2, 20),
                                             {},
                                             i == 0 ? std::optional(QDate(2026, 4, 20)) : std::nullopt,
                                             ""});
                        });
                        // The bond editor is opened from the outcome dialog before the outcome is
                        // filled. Its handler is queued first, so the click finds it.
                        o->show();
                        o->BtnAddBond->click();
                    }
                    if (i == 2) {
                        // C: a performance bond long overdue.
                        d.then<TFrmBondEdit>([&](TFrmBondEdit *e) {
                            return fillBond(e, {"履约保证金", "5000", QDate(2026, 1, 5), QDate(2026, 5, 1), {}, ""});
                        });
                        o->show();
                        o->BtnAddBond->click();
                    }
                    // Only E's date (2026-02-28) is before its bid date (2026-03-05). The Yes
                    // answer is queued before OK is pressed, so the one question it raises is
                    // answered.
                    if (i == 4)
                        rec.answer(MsgAnswer::Yes);
                    return record(o, outcomes[i]);
                });
                w->dxBarOutcome->trigger();
            }
            // Rejected closes the build window once every row has been handled.
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmBidBuild>(CurrentSession());
        QCOMPARE(d.pending(), 0);
        // Exactly one message is allowed: the early-date question for E.
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.contains("早于开标时间"), qPrintable(rec.last().text));
        QStringList stored;
        // coalesce turns a missing price or rank into -1 so the joined text can show it. F has no
        // B_Outcome row, so only five rows come back.
        for (const QVariantList &r : f.rows("SELECT b.GcCode, o.Outcome, o.OutcomeDate, o.WinUnit,"
                                            " coalesce(o.WinPrice, -1), coalesce(o.OurRank, -1) FROM B_Outcome o"
                                            " JOIN B_BidList b ON b.ID=o.BidID ORDER BY b.GcCode"))
            stored << QStringList{r[0].toString(),
                                  r[1].toString(),
                                  r[2].toDate().toString(Qt::ISODate),
                                  r[3].toString(),
                                  QString::number(r[4].toDouble()),
                                  r[5].toString()}
                          .join('|');
        QCOMPARE(
            stored,
            (QStringList{"A|中标|2026-04-01|本公司|98.5|1", "B|未中标|2026-06-01|甲建设|190|3",
                         "C|流标|2026-04-03||-1|-1", "D|废标|2026-04-04|乙建设|66|-1", "E|放弃|2026-02-28||-1|-1"}));
        // The bond paid before its outcome was known got its due date when it was recorded.
        QCOMPARE(f.scalar("SELECT DueDate FROM B_Bond WHERE Amount=10000").toDate(), QDate(2026, 6, 1).addDays(35));

        // The management print's templates read each project's outcome as variables.
        {
            TADOClass projects;
            BidStore::openConfirmed(projects, set);
            // The print window is built on the confirmed-projects query, and frxReportBidGetValue
            // reads the variables for whatever row that query is on.
            TFrmBidPrint print(CurrentSession(), projects.Query);
            QStringList seen;
            for (int row = 0; row < projects.Query->RecordCount(); ++row) {
                projects.Query->MoveTo(row);
                QStringList values;
                for (const char *name : {"{投标结果}", "{结果日期}", "{中标单位}", "{中标价}"})
                    values << print.frxReportBidGetValue(QString::fromUtf8(name)).value_or("none").toString();
                seen << values.join('|');
            }
            QCOMPARE(seen.first(), QString("中标|2026-04-01|本公司|98.5"));
            QCOMPARE(seen.last(), QString("|||")); // F: nothing recorded
        }

        // The ledger: all three bonds, one of them overdue, totals; then only the overdue one.
        const QString ledgerPdf = f.path("ledger.pdf");
        d.then<TFrmBondLedger>([&](TFrmBondLedger *l) {
            l->show();
            DataGrid *g = l->GridLedger;
            // QCOMPARE returns from its enclosing function on failure. Wrapping the checks in a
            // void lambda lets them be used inside a handler that must return int.
            [&] {
                QCOMPARE(column(g, "GcCode"), (QStringList{"C", "A", "B"}));
                // C: due 2026-05-01, before the fixed 2026-06-30, not refunded, so 逾期. A:
                // refunded, so 已退还. B: due 2026-07-06, still ahead, so 未退还.
                QCOMPARE(column(g, "Status"), (QStringList{"逾期", "已退还", "未退还"}));
                // 5000 + 20000 + 10000 = 35000 paid in total. Only A's 20000 came back, so 15000
                // is still out.
                QCOMPARE(footer(g, "Amount"), QString("35000"));
                QCOMPARE(footer(g, "RefundAmount"), QString("20000"));
                QCOMPARE(footer(g, "Outstanding"), QString("15000"));
            }();
            // Index 2 narrows the list to the overdue bond, C alone.
            l->CBXShow->setCurrentIndex(2);
            l->BtnQuery->click();
            [&] { QCOMPARE(column(g, "GcCode"), QStringList{"C"}); }();
            l->CBXShow->setCurrentIndex(0);
            l->ChkDates->setChecked(true);
            // A and B were paid on 2026-02-20, inside 1 to 28 February. C was paid on 2026-01-05,
            // so it drops out.
            l->DateFrom->setDate(QDate(2026, 2, 1));
            l->DateTo->setDate(QDate(2026, 2, 28));
            l->BtnQuery->click();
            [&] { QCOMPARE(column(g, "GcCode"), (QStringList{"A", "B"})); }();
            // The date filter is turned off again before printing, so the print covers all three
            // bonds ("共 3 笔").
            l->ChkDates->setChecked(false);
            l->BtnQuery->click();
            // The untyped handler takes the next dialog of any type opened by the print button,
            // and exports the ledger's report to PDF instead of showing it.
            d.then([&](QDialog *) {
                l->frxReport->ExportPdf(ledgerPdf);
                return int(QDialog::Rejected);
            });
            l->BtnPrint->click();
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmBondLedger>(CurrentSession());
        const QString ledger = pdfText(ledgerPdf);
        for (const char *want :
             {"投标保证金台账", "二〇二六投标", "逾期", "已退还", "C工程", "35,000.00", "15,000.00", "共 3 笔"})
            QVERIFY2(ledger.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + "\n" + ledger));

        // The hit rate: by person, then by type. Worked out by hand: 钱 bid 4 (A B C F),
        // decided 3, won 1: 33.3 %; 孙 bid 2, decided 2, won 0. By type: 房建 A B E, 3
        // decided, 1 won; 市政 C D F, 2 decided, none won.
        const QString hitPdf = f.path("hit.pdf");
        d.then<TFrmHitRate>([&](TFrmHitRate *h) {
            h->show();
            DataGrid *g = h->GridHit;
            [&] {
                QCOMPARE(column(g, "GroupName").size(), 2);
                // Only two groups exist, so once 钱主办's row is found, 孙主办's row is the other one, 1
                // - qian.
                const int qian = column(g, "GroupName").indexOf("钱主办");
                QVERIFY(qian >= 0);
                const int sun = 1 - qian;
                // 钱's projects are A, B, C and F. ValueBid = 100+200+50+10 = 360. The only win is
                // A: its cost is 100 and its outcome price is 98.5. HitRate = 1 won of 3 decided =
                // 33.3, since F is undecided. BondsOut = B 10000 + C 5000.
                QCOMPARE((QStringList{cell(g, qian, "Bid"), cell(g, qian, "Decided"), cell(g, qian, "Won"),
                                      cell(g, qian, "HitRate"), cell(g, qian, "ValueBid"), cell(g, qian, "WonOurPrice"),
                                      cell(g, qian, "WonWinPrice"), cell(g, qian, "BondsOut")}),
                         (QStringList{"4", "3", "1", "33.3", "360", "100", "98.5", "15000"}));
                // D (废标) and E (放弃) both count as decided, and neither is won, so the rate is 0.0.
                QCOMPARE((QStringList{cell(g, sun, "Bid"), cell(g, sun, "Decided"), cell(g, sun, "Won"),
                                      cell(g, sun, "HitRate")}),
                         (QStringList{"2", "2", "0", "0.0"}));
                QCOMPARE(h->ChartHit->points().size(), 2);
            }();
            // Index 3 regroups the rows; the group names expected next, 房建 and 市政, show the
            // grouping is now by type.
            h->CBXGroup->setCurrentIndex(3);
            h->BtnQuery->click();
            [&] {
                const int house = column(g, "GroupName").indexOf("房建");
                QVERIFY(house >= 0);
                QCOMPARE((QStringList{cell(g, house, "Bid"), cell(g, house, "Decided"), cell(g, house, "Won")}),
                         (QStringList{"3", "3", "1"}));
                // 市政 holds C, D and F. Only C and D are decided, and neither is won.
                QCOMPARE(cell(g, 1 - house, "Decided"), QString("2"));
                QCOMPARE(cell(g, 1 - house, "Won"), QString("0"));
            }();
            d.then([&](QDialog *) {
                h->frxReport->ExportPdf(hitPdf);
                return int(QDialog::Rejected);
            });
            h->BtnPrint->click();
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmHitRate>(CurrentSession());
        QCOMPARE(d.pending(), 0);
        const QString hit = pdfText(hitPdf);
        // The printed period is expected to span the whole of 2026.
        for (const char *want : {"投标结果统计表", "工程类别", "房建", "市政", "33.3", "2026-01-01", "2026-12-31"})
            QVERIFY2(hit.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + "\n" + hit));
    }

    // Every new field refuses bad input with its name, and nothing is written.
    void badInputIsRefusedWithTheFieldNamed_data()
    {
        // Each row names the field to spoil, the bad value, and the label the refusal message must
        // contain.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount not a number") << "amount"
                                             << "12.3.4"
                                             << "金额(元)";
        QTest::newRow("amount empty") << "amount"
                                      << ""
                                      << "金额(元)";
        QTest::newRow("amount zero") << "amount"
                                     << "0"
                                     << "金额(元)";
        QTest::newRow("refund not a number") << "refund"
                                             << "1..0"
                                             << "退还金额(元)";
        // 1001 is above the 1000 amount that the bond starts from in the test.
        QTest::newRow("refund above amount") << "refund"
                                             << "1001"
                                             << "退还金额(元)";
        QTest::newRow("kind empty") << "kind"
                                    << ""
                                    << "保证金类别";
        // Both dates fall before the bond's paid date, 2026-02-01.
        QTest::newRow("refunded before paid") << "refunded"
                                              << "2026-01-01"
                                              << "退还日期";
        QTest::newRow("due before paid") << "due"
                                         << "2026-01-01"
                                         << "退还期限";
        QTest::newRow("winning price") << "price"
                                       << "9x"
                                       << "中标价(万元)";
    }
    // A price case fills the outcome dialog directly. Every other case opens the bond editor from
    // the outcome dialog, spoils one field of an otherwise valid bond, and presses OK.
    void badInputIsRefusedWithTheFieldNamed()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Fixture f;
        MessageRecorder rec;
        login(Permissions::allText());
        const int set = makeSet(f, 2026, "甲");
        const qint64 id = addProject(f, set, "A", "钱主办", "房建", 100, "2026-03-01");
        // The snapshot is taken before any window opens; the final compare shows that no refused
        // save wrote anything.
        const Fixture::Snapshot before = f.snapshot();
        TADOClass list;
        // The outcome window is launched on this one-project query, so it works on project A.
        list.SetSQL("SELECT * FROM B_BidList WHERE ID=?", {id});
        list.Execute(list.GetSQL(), "Search");
        ModalDriver d;
        d.then<TFrmBidOutcome>([&](TFrmBidOutcome *o) {
            if (field == "price")
                return record(o, {1, QDate(2026, 4, 1), "本公司", value, 1});
            d.then<TFrmBondEdit>([&](TFrmBondEdit *e) {
                // A valid bond: amount 1000, paid 2026-02-01, refunded 2026-03-01. Only the field
                // under test is made bad.
                Bond b{"投标保证金", "1000", QDate(2026, 2, 1), {}, std::optional(QDate(2026, 3, 1)), ""};
                if (field == "amount")
                    b.amount = value;
                else if (field == "refund")
                    b.refundAmount = value;
                else if (field == "kind")
                    b.kind = value;
                else if (field == "refunded")
                    b.refunded = QDate::fromString(value, Qt::ISODate);
                else if (field == "due")
                    b.due = QDate::fromString(value, Qt::ISODate);
                fillBond(e, b);
                // After OK with bad input, the editor must still be visible, and it is then closed
                // by returning Rejected.
                [&] { QCOMPARE(e->isVisible(), true); }(); // stays open with what was typed
                return int(QDialog::Rejected);
            });
            o->show();
            o->BtnAddBond->click();
            // The outcome dialog is rejected too, so no outcome can be saved.
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmBidOutcome>(CurrentSession(), list.Query);
        QCOMPARE(d.pending(), 0);
        // Exactly one message, and it must name the refused field.
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.contains(message), qPrintable(rec.last().text));
        QCOMPARE(f.snapshot(), before);
    }
};

QTEST_MAIN(TestOutcomeWindows)
#include "test_outcome_windows.moc"
