// Damaged numbers in report templates: refused at load with the attribute named, or laid
// out in a bounded number of pages with every row printed; a layout that cannot go on
// stops with a message.
#include "Dataset.h"
#include "DesignerWindow.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "Report.h"
#include "ReportTemplate.h"
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace rpt;

namespace {
// Connection name shared by the in-memory SQLite database, the Dataset query opened on it, and the
// removal in cleanupTestCase.
const char *kConn = "report_limits";
// Every loadable case checks that all these rows print, and the off-paper case expects this many
// data-band objects.
const int kRows = 10;

// Returns an empty array when the shipped file cannot be opened, which initTestCase checks before
// any case runs.
QByteArray shippedLedger()
{
    QFile f(QStringLiteral(SHIPPED_DIR "/介绍信登记台帐.fr3"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The ledger has no template font of its own: give it one so its size is tested too.
    return f.readAll().replace("<page landscape=\"1\"/>", "<page landscape=\"1\"/>\n <font font-family=\"宋体\"/>");
}

// Sets attr on the first `tag` element at or after `anchor`.
QByteArray withAttribute(QByteArray xml, const QByteArray &anchor, const QByteArray &tag, const QByteArray &attr,
                         const QByteArray &value)
{
    // Each search runs only if the one before it found something, so a missing anchor, tag or
    // closing '>' gives an empty result, which numericAttributes then rejects. The element spans
    // from the tag's '<' up to but not including '>', so a self-closing element ends in '/'.
    const qsizetype from = xml.indexOf(anchor);
    const qsizetype start = from < 0 ? -1 : xml.indexOf(tag, from);
    const qsizetype end = start < 0 ? -1 : xml.indexOf('>', start);
    if (end < 0)
        return {};
    QByteArray element = xml.mid(start, end - start);
    // The leading space keeps " height=" from matching inside "line-height=", where a '-' comes
    // before the name.
    const QRegularExpression existing(QStringLiteral(" %1=\"[^\"]*\"").arg(QString::fromLatin1(attr)));
    QString e = QString::fromUtf8(element);
    const QString set = QStringLiteral(" %1=\"%2\"").arg(QString::fromLatin1(attr), QString::fromLatin1(value));
    // Three cases: replace an existing value, insert before the '/' so the element stays
    // self-closing, or append. For example, `<line x="1"/` with w=5 becomes `<line x="1" w="5"/`.
    if (e.contains(existing))
        e.replace(existing, set);
    else if (e.endsWith('/'))
        e.insert(e.size() - 1, set);
    else
        e += set;
    // The span is that of the original bytes, so a new value of a different length still replaces
    // exactly the old element text.
    return xml.replace(start, end - start, e.toUtf8());
}

// Runs pdftotext with "-" so the text comes back on standard output. All whitespace is stripped,
// so words that the layout splits across runs still match as one string. Gives an empty string
// after 30 seconds without an exit.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression("\\s"));
}

// The padding to two digits matters once whitespace is stripped: without it, 台帐工程1 would also be
// found inside 台帐工程10.
QString projectName(int i) { return QStringLiteral("台帐工程%1").arg(i, 2, 10, QChar('0')); }
} // namespace

class TestReportLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void numericAttributes_data();
    void numericAttributes();
    void bandNoPageTakesStopsWithAMessage();
    void runawayPagesStopAtTheCap();
    void objectsOffThePaperAreReported();
    void progressCancelsWithinOneRow();
    void designerKeepsNumbersInRange();

private:
    // Created with this object as parent, but deleted explicitly in cleanupTestCase before its
    // connection is removed.
    Dataset *letters = nullptr;
    // Each ledger() call overwrites the same ledger.fr3 here, so one report at a time reads its
    // own template.
    QTemporaryDir tmp;
    std::unique_ptr<Report> ledger(const QByteArray &xml, QString *error);
};

void TestReportLimits::initTestCase()
{
    // An in-memory database lives only while a connection to it is open, so it lasts for the whole
    // test case.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConn);
    db.setDatabaseName(":memory:");
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("CREATE TABLE R_RefList (ID INTEGER PRIMARY KEY, RefNumber INTEGER, DateStart TEXT, DateEnd TEXT, "
                   "ProjectName TEXT, BuildUnits TEXT, Introducer TEXT, Transactor TEXT, TraTel TEXT, Status TEXT, "
                   "SignUpCost REAL, ElseCost REAL, CountCost REAL)"));
    // Rows 1 to 6 get transactor 王五 and rows 7 to 10 get 赵六, giving two Transactor values.
    // RefNumber runs from 2009001 to 2009010.
    for (int i = 1; i <= kRows; ++i) {
        q.prepare(
            "INSERT INTO R_RefList VALUES (?, ?, '2009-01-10', '2009-02-09', ?, '市建设局', '钱', ?, '123', '正常', "
            "200, 50.5, 250.5)");
        q.addBindValue(i);
        q.addBindValue(2009000 + i);
        q.addBindValue(projectName(i));
        q.addBindValue(i <= 6 ? QStringLiteral("王五") : QStringLiteral("赵六"));
        QVERIFY(q.exec());
    }
    letters = new Dataset(this);
    // Ordering by Transactor and then ID keeps each transactor's rows together and in insertion
    // order.
    letters->Open(kConn, "SELECT * FROM R_RefList ORDER BY Transactor, ID");
    QCOMPARE(letters->RecordCount(), kRows);
    QVERIFY(!shippedLedger().isEmpty());
}

void TestReportLimits::cleanupTestCase()
{
    delete letters;
    letters = nullptr;
    // Called after the Dataset and the local database handle are gone, so nothing still uses the
    // connection.
    QSqlDatabase::removeDatabase(kConn);
}

std::unique_ptr<Report> TestReportLimits::ledger(const QByteArray &xml, QString *error)
{
    // The report loads only from a path, so the XML is written out first. A failed or short write
    // returns null, which callers catch with QVERIFY(r).
    const QString path = tmp.filePath("ledger.fr3");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        return nullptr;
    f.close();
    auto r = std::make_unique<Report>();
    // The data source and the value request are set before loading. Only the company-name
    // placeholder is answered, and it forms the title checked in the PDF.
    r->RegisterDataSource("frxDBDatasetGroup", letters);
    r->setValueRequest([](const QString &n) -> std::optional<QVariant> {
        if (n == u"{公司名称}")
            return QVariant(QStringLiteral("某建设公司"));
        return std::nullopt;
    });
    // A failed load still returns the report, with the message in *error, so the caller can check
    // that no bands were kept.
    if (!r->LoadFromFile(path))
        *error = r->lastError();
    return r;
}

void TestReportLimits::numericAttributes_data()
{
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("loads");

    struct Attr {
        const char *anchor, *tag, *attr;
        bool zeroLoads; // 0 is a valid value of this attribute
    };
    // The anchor picks which element the tag search starts from. For example, the MasterData
    // anchor with "<text" reaches the first text object of the data band.
    const Attr attrs[] = {
        {"<page", "<page", "width", false},
        {"<page", "<page", "height", false},
        {"<page", "<page", "left", true},
        {"<page", "<page", "top", true},
        {"<page", "<page", "right", true},
        {"<page", "<page", "bottom", true},
        {"<font", "<font", "font-size", true},
        {"<band kind=\"PageHeader\"", "<band", "height", true},
        {"<band kind=\"ColumnHeader\"", "<band", "height", true},
        {"<band kind=\"GroupHeader\"", "<band", "height", true},
        {"<band kind=\"MasterData\"", "<band", "height", true},
        {"<band kind=\"GroupFooter\"", "<band", "height", true},
        {"<band kind=\"Summary\"", "<band", "height", true},
        {"<band kind=\"PageFooter\"", "<band", "height", true},
        // The letter number of every row: the project names tell the rows apart.
        {"<band kind=\"MasterData\"", "<text", "x", true},
        {"<band kind=\"MasterData\"", "<text", "y", true},
        {"<band kind=\"MasterData\"", "<text", "w", true},
        {"<band kind=\"MasterData\"", "<text", "h", true},
        {"<band kind=\"MasterData\"", "<text", "font-size", true},
        {"<band kind=\"MasterData\"", "<text", "frame-width", true},
        {"<band kind=\"PageFooter\"", "<line", "x", true},
        {"<band kind=\"PageFooter\"", "<line", "y", true},
        {"<band kind=\"PageFooter\"", "<line", "w", true},
        {"<band kind=\"PageFooter\"", "<line", "h", true},
        {"<band kind=\"PageFooter\"", "<line", "frame-width", true},
    };
    // The flag marks values at or near zero (-0 and the tiny 1e-320). They load only where zero is
    // valid. NaN, infinity and 1e6 are expected to be refused on every attribute.
    const std::pair<const char *, bool> values[] = {{"nan", false}, {"-nan", false},  {"NaN", false}, {"inf", false},
                                                    {"-0", true},   {"1e-320", true}, {"1e6", false}};
    // 25 attributes times 7 values gives 175 rows. For example, page width=-0 is refused because
    // width's zeroLoads is false, while page top=-0 loads.
    for (const Attr &a : attrs)
        for (auto [v, zero] : values)
            QTest::addRow("%s %s %s=%s", a.anchor, a.tag, a.attr, v)
                << QByteArray(a.anchor) << QByteArray(a.tag) << QByteArray(a.attr) << QByteArray(v)
                << (zero && a.zeroLoads);
}

void TestReportLimits::numericAttributes()
{
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, attr);
    QFETCH(QByteArray, value);
    QFETCH(bool, loads);
    const QByteArray xml = withAttribute(shippedLedger(), anchor, tag, attr, value);
    // Fails here if withAttribute returned an empty array or did not place the value.
    QVERIFY(xml.contains(" " + attr + "=\"" + value + "\""));
    QString error;
    std::unique_ptr<Report> r = ledger(xml, &error);
    QVERIFY(r);
    if (!loads) {
        // The message must contain 已损坏, the attribute name between spaces, and the value in double
        // quotes.
        QVERIFY2(!error.isEmpty(), "a damaged number was accepted");
        QVERIFY2(error.contains(QStringLiteral("已损坏")) && error.contains(" " + attr + " ")
                     && error.contains('"' + value + '"'),
                 qPrintable(error));
        QVERIFY(r->templ().bands.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const PageModel &pages = r->Prepare();
    QVERIFY2(r->layoutError().isEmpty(), qPrintable(r->layoutError()));
    // Whatever accepted value is set, the ten rows must fit in at most four pages.
    QVERIFY2(pages.pageCount() <= 4, qPrintable(QString::number(pages.pageCount())));
    const QString pdf = tmp.filePath("ledger.pdf");
    QVERIFY2(r->ExportPdf(pdf), qPrintable(r->lastError()));
    const QString text = pdfText(pdf);
    // The title is the value-request answer joined to the template's own text.
    QVERIFY(text.contains(QStringLiteral("某建设公司介绍信登记台帐")));
    for (int i = 1; i <= kRows; ++i)
        QVERIFY2(text.contains(projectName(i)), qPrintable(projectName(i) + " missing"));
}

void TestReportLimits::bandNoPageTakesStopsWithAMessage()
{
    // A page header as tall as the page leaves no room for a single letter.
    QString error;
    // The stop must still leave the report in a state that can be inspected.
    std::unique_ptr<Report> r = ledger(
        withAttribute(shippedLedger(), "<band kind=\"PageHeader\"", "<band", "height", "185"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    r->Prepare();
    QVERIFY2(r->layoutError().contains(QStringLiteral("放不进页面")), qPrintable(r->layoutError()));
    QVERIFY(r->prepared().pageCount() <= 2);
    // The dataset cursor is checked after a stopped layout, not only after a finished one.
    QCOMPARE(letters->currentRow(), 0); // the cursor comes back after a stop too

    // Export refuses, reports the same message as the layout error, and leaves no file behind.
    QVERIFY(!r->ExportPdf(tmp.filePath("stopped.pdf")));
    QCOMPARE(r->lastError(), r->layoutError());
    QVERIFY(!QFile::exists(tmp.filePath("stopped.pdf")));

    // The preview says why once, then shows what was laid out.
    MessageRecorder rec;
    ModalDriver driver;
    driver.then([](QDialog *) { return int(QDialog::Accepted); });
    r->ShowReport();
    // Exactly one message, the layout error. A pending count of zero shows that the preview dialog
    // was opened and accepted.
    QCOMPARE(rec.texts(), QStringList{r->layoutError()});
    QCOMPARE(driver.pending(), 0);
}

void TestReportLimits::objectsOffThePaperAreReported()
{
    // In range, but beyond the landscape A4 page: the letter numbers (a growing text
    // would take its band along to the next pages), or the title, print nowhere.
    const struct {
        const char *anchor, *attr, *band;
        int objects;
    } cases[] = {{"<band kind=\"MasterData\"", "x", "MasterData", kRows},
                 {"<band kind=\"PageHeader\"", "y", "PageHeader", 1}};
    for (const auto &c : cases) {
        QString error;
        // The value 400 is placed on the x (data band) or y (page header) of the first text
        // object.
        std::unique_ptr<Report> r = ledger(withAttribute(shippedLedger(), c.anchor, "<text", c.attr, "400"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MessageRecorder rec;
        ModalDriver driver;
        driver.then([](QDialog *) { return int(QDialog::Accepted); });
        r->ShowReport();
        QVERIFY(r->layoutError().isEmpty());
        // An empty layoutError means this is a note rather than a stop, and the preview shows it
        // once. The data-band case counts one off-paper object per row.
        QCOMPARE(rec.texts(), QStringList{r->layoutNote()});
        QVERIFY2(r->layoutNote().contains(QStringLiteral("有 %1 个对象位于纸张之外").arg(c.objects))
                     && r->layoutNote().contains(QLatin1String(c.band)),
                 qPrintable(r->layoutNote()));
    }
    // The shipped ledger as it is puts everything on paper.
    QString error;
    std::unique_ptr<Report> r = ledger(shippedLedger(), &error);
    r->Prepare();
    QVERIFY2(r->layoutNote().isEmpty(), qPrintable(r->layoutNote()));
}

void TestReportLimits::runawayPagesStopAtTheCap()
{
    // Title bands far taller than a 10 mm page split into thousands of slices.
    Template t;
    // A 10 by 10 page with no margins, so each 2000-high title band needs many pages.
    t.page.width = t.page.height = 10;
    t.page.left = t.page.top = t.page.right = t.page.bottom = 0;
    for (int i = 0; i < 8; ++i) {
        Band b;
        b.kind = BandKind::ReportTitle;
        b.height = 2000;
        ReportObject o;
        o.kind = ObjectKind::Rect;
        o.h = 2000;
        b.objects << o;
        t.bands << b;
    }
    Report r;
    r.setTemplate(t);
    r.Prepare();
    // The stop must come exactly at page 1000 and must not count as a cancel.
    QVERIFY2(r.layoutError().contains(QStringLiteral("超过 1000 页")), qPrintable(r.layoutError()));
    QCOMPARE(r.prepared().pageCount(), 1000);
    QVERIFY(!r.cancelled());
}

void TestReportLimits::progressCancelsWithinOneRow()
{
    // One letter's row is 2000 mm tall: the progress window is asked on every page.
    QString error;
    std::unique_ptr<Report> r = ledger(
        withAttribute(shippedLedger(), "<band kind=\"MasterData\"", "<band", "height", "2000"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    int calls = 0;
    // Returns true, meaning go on, only while no row is done and fewer than five calls have been
    // made. The fifth call returns false and cancels. With a 2000 mm row that happens on page
    // five.
    r->setProgress([&](int done, int) {
        ++calls;
        return done == 0 && calls < 5;
    });
    r->Prepare();
    QVERIFY(r->cancelled());
    // A cancel is not a layout error.
    QVERIFY(r->layoutError().isEmpty());
    QCOMPARE(calls, 5);
    QCOMPARE(r->prepared().pageCount(), 5);
}

void TestReportLimits::designerKeepsNumbersInRange()
{
    QString error;
    std::unique_ptr<Report> r = ledger(shippedLedger(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DesignerWindow w(r.get());
    // {3, 0} selects object 0 of band 3.
    w.select({{3, 0}}); // the letter number in the data band
    auto *x = w.findChild<QDoubleSpinBox *>("PropX");
    QVERIFY(x);
    QCOMPARE(x->maximum(), ranges::Position.max);
    // Three moves of 1500 each push both x and y past the maximum, and the resize pushes w past
    // its maximum. The designer must clamp each to its range.
    for (int i = 0; i < 3; ++i)
        w.moveSelection(1500, 1500);
    w.resizeSelection(5000, 5000);
    w.select({{3, -1}});
    // The NaN height must be stored as the minimum band height, not kept.
    w.change(QStringLiteral("区域高度"),
             [](Template &t) { t.bands[3].height = std::numeric_limits<double>::quiet_NaN(); });
    const ReportObject &o = w.doc().bands[3].objects[0];
    QCOMPARE(o.x, ranges::Position.max);
    QCOMPARE(o.w, ranges::Size.max);
    QCOMPARE(w.doc().bands[3].height, ranges::BandHeight.min);
    // What the designer made, the loader reads back.
    Template back;
    // Round-trips the designer's template through save and load. The clamped y must come back
    // unchanged.
    QVERIFY2(loadTemplateFromData(saveTemplateToData(w.doc()), &back, &error), qPrintable(error));
    QCOMPARE(back.bands[3].objects[0].y, ranges::Position.max);
}

QTEST_MAIN(TestReportLimits)
#include "test_report_limits.moc"
