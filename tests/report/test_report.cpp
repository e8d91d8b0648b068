// The report engine: template files, expressions, layout into pages, exports, preview.
#include "CharShaper.h"
#include "Clock.h"
#include "Dataset.h"
#include "DesignerWindow.h"
#include "Exporters.h"
#include "Expression.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "Report.h"
#include "ReportTemplate.h"
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>
#include <QUndoStack>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cmath>
#include <tuple>

using namespace rpt;

namespace {
// The connection name used by initTestCase to create the in-memory database, by all three Datasets
// to open their queries, and by cleanupTestCase to remove the connection again.
const char *kConn = "report_test";

// GOLDEN_DIR is pasted next to the "/" literal, so it has to expand to a string literal. The
// result is that directory, a slash, and the name given.
QString goldenPath(const QString &name) { return QStringLiteral(GOLDEN_DIR "/") + name; }

// Returns an empty array both when the file cannot be opened and when it is empty, so the callers'
// comparisons cannot tell those two cases apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values the golden templates ask for.
std::optional<QVariant> goldenValues(const QString &n)
{
    // Passed to setValueRequest. It answers only the four names below and returns nullopt for any
    // other name, so the report has to settle those names itself.
    if (n == u"{回调}")
        return QVariant(QStringLiteral("回调的值"));
    if (n == u"年度")
        return QVariant(2009);
    if (n == u"{金额}")
        return QVariant(1234.5);
    // Seventy numbered lines joined by '\n', starting "第1行…" and ending "第70行…". This gives the
    // golden templates a long multi-line value to lay out.
    if (n == u"{长文}") {
        QStringList lines;
        for (int i = 1; i <= 70; ++i)
            lines << QStringLiteral("第%1行：很长的说明文字。").arg(i);
        return QVariant(lines.join('\n'));
    }
    return std::nullopt;
}

// Where two pages differ in any field of any item, bit for bit (QRectF compares fuzzily);
// empty when they are the same.
QString pageDifference(const Page &a, const Page &b)
{
    // Doubles and floats are compared by their bit patterns. That way -0.0 and 0.0 count as
    // different, and a NaN equals itself when the bits match. With ==, the signed zeros would
    // count as equal and NaN would never compare equal.
    auto bits = [](double d) { return std::bit_cast<quint64>(d); };
    auto fbits = [](float f) { return std::bit_cast<quint32>(f); };
    // One tuple per item lets a single != compare every field in order. The isNull flags are added
    // because QString's == treats a null string and an empty string as equal, and the round-trip
    // test needs to tell them apart.
    auto key = [&](const PageItem &i) {
        return std::tuple(i.kind, i.hAlign, i.frame, i.isNumber, i.font, fbits(i.penWidth), bits(i.r.x()),
                          bits(i.r.y()), bits(i.r.width()), bits(i.r.height()), i.text, i.text.isNull(), i.color,
                          i.fill, bits(i.number), fbits(i.lineHeight), fbits(i.textTop), fbits(i.textWidth),
                          fbits(i.pad), i.image, i.whole, i.whole.isNull(), i.dateFormat, i.dateFormat.isNull());
    };
    // Page sizes and item counts are checked first. Equal counts are needed before the loop below
    // indexes b.items with a's indices.
    if (bits(a.width) != bits(b.width) || bits(a.height) != bits(b.height) || a.items.size() != b.items.size())
        return QStringLiteral("size or item count");
    // Stops at the first differing item and reports its index and both texts, which the callers
    // put into their failure messages.
    for (int i = 0; i < a.items.size(); ++i)
        if (key(a.items[i]) != key(b.items[i]))
            return QStringLiteral("item %1 \"%2\" / \"%3\"").arg(i).arg(a.items[i].text, b.items[i].text);
    return {};
}

// Blocks for up to 60 s. On a timeout or a non-zero exit it returns "<failed: …>" with the tool's
// stderr, so a check on the output fails and shows why. On success it returns stdout, which is
// empty for tools such as pdftoppm that only write files.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// QtTest runs each private slot as a test function. initTestCase runs before all of them and
// cleanupTestCase after, and each *_data slot supplies the rows for the test of the same name. The
// three Datasets are shared by all tests, and several tests move their cursors and check that a
// report puts them back. All files written by the tests go into tmp.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void golden_data();
    void golden();
    void badTemplateFiles_data();
    void badTemplateFiles();
    void missingFileLoadsNothingSilently();
    void saveStoresOnlyWhatDiffersAndReadsBack();
    void cursorFollowsPrintedRowAndIsRestored();
    void numberFormats_data();
    void numberFormats();
    void expressionsParse();
    void pdfExportEmbedsCjkFonts();
    void pdfTextsKeepTheirColoursAndOrder();
    void framedTextsKeepOffTheirLines();
    void frameLinesJoinOnlyWhereTheyMeet_data();
    void frameLinesJoinOnlyWhereTheyMeet();
    void charShaperMatchesWholeShaping_data();
    void charShaperMatchesWholeShaping();
    void xlsxExportReadsBackWithNumbers();
    void rtfExportHoldsTablesAndPageBreaks();
    void previewNavigatesFindsAndRelaysOut();
    void previewShowsALoadErrorOnce();
    void printsThePageRangeChosen();
    void cancelStopsPreparing();
    void streamedExportsMatchThePreparedPages_data();
    void streamedExportsMatchThePreparedPages();
    void streamedLayoutStopsWhereItsOutputFails();
    void keptPagesReadBackAsLaidOut();
    void designerEditsUndoesAndSaves();
    void designerDropsFieldsAndVariables();

private:
    // people holds all 40 rows, nobody holds no rows, and few holds IDs 1–3. Each is parented to
    // the test object but deleted explicitly in cleanupTestCase.
    Dataset *people = nullptr;
    Dataset *nobody = nullptr;
    Dataset *few = nullptr;
    // Every exported, saved or broken file goes here; the directory is removed together with the
    // test object.
    QTemporaryDir tmp;
    // Builds a Report with all three data sources registered and optionally loads a golden
    // template.
    Report *makeReport(const QString &templateFile);
};

void TestReport::initTestCase()
{
    // An SQLite ":memory:" database exists only while its connection is open, so the Datasets
    // below must use this same named connection to see the table.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConn);
    db.setDatabaseName(":memory:");
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("CREATE TABLE people (ID INTEGER PRIMARY KEY, Name TEXT, Dept TEXT, Amount REAL)"));
    // 40 people in three departments, ordered by department: enough rows for page breaks
    // inside a group on A5 paper.
    const char *depts[] = {"工程部", "经营部", "财务部"};
    // 22 + 12 + 6 = 40 rows. IDs run 1–40 straight through the departments in order, so ORDER BY
    // ID also groups the rows by department.
    const int sizes[] = {22, 12, 6};
    int id = 1;
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < sizes[d]; ++i, ++id) {
            q.prepare("INSERT INTO people VALUES (?, ?, ?, ?)");
            q.addBindValue(id);
            // The number is zero-padded to two digits: id 1 becomes "职员01" and id 40 becomes
            // "职员40". This way a search for "职员01" cannot also match "职员10" to "职员19".
            q.addBindValue(QStringLiteral("职员%1").arg(id, 2, 10, QChar('0')));
            q.addBindValue(QString::fromUtf8(depts[d]));
            // Amount is id × 1000.5, e.g. id 1 gives 1000.5, which the xlsx test looks for as a
            // number, and id 2 gives 2001.
            q.addBindValue(id * 1000.5);
            QVERIFY(q.exec());
        }
    people = new Dataset(this);
    people->Open(kConn, "SELECT * FROM people ORDER BY ID");
    few = new Dataset(this);
    few->Open(kConn, "SELECT * FROM people WHERE ID <= 3 ORDER BY ID");
    nobody = new Dataset(this);
    nobody->Open(kConn, "SELECT * FROM people WHERE ID < 0");
    // A fixed clock makes any date or time printed into the golden dumps the same on every run.
    // cleanupTestCase clears it with a null QDateTime.
    Clock::setFixed(QDateTime(QDate(2009, 1, 10), QTime(9, 30)));
}

void TestReport::cleanupTestCase()
{
    // The Datasets are deleted before removeDatabase, so no query still holds the connection when
    // it is removed.
    delete people;
    delete nobody;
    delete few;
    people = nobody = few = nullptr;
    QSqlDatabase::removeDatabase(kConn);
    Clock::setFixed({});
}

Report *TestReport::makeReport(const QString &templateFile)
{
    // Parented to the test object, so callers never delete it. Each report gets the three sources
    // under the names the templates use.
    auto *r = new Report(this);
    r->RegisterDataSource("people", people);
    r->RegisterDataSource("nobody", nobody);
    r->RegisterDataSource("few", few);
    // An empty name skips loading, which streamedLayoutStopsWhereItsOutputFails relies on. A
    // failed load only warns, so callers check lastError themselves.
    if (!templateFile.isEmpty() && !r->LoadFromFile(goldenPath(templateFile)))
        qWarning() << "cannot load" << templateFile << r->lastError();
    return r;
}

// Inputs (.fr3) and expected page dumps (.txt) lie side by side in golden/.
// KORVEL_UPDATE_GOLDEN=1 rewrites the expected files after a deliberate change.
void TestReport::golden_data()
{
    // Each name selects both golden/<name>.fr3 as input and golden/<name>.txt as the expected
    // dump.
    QTest::addColumn<QString>("name");
    QTest::newRow("bands, groups, totals across pages, page X of Y") << "bands_groups";
    QTest::newRow("data band over an empty source") << "empty_source";
    QTest::newRow("variables: callback, template list, unknown") << "variables";
    QTest::newRow("one letter per page, grown text, stretched frame") << "letter_pages";
    QTest::newRow("band taller than a page splits at lines") << "tall_band";
    QTest::newRow("a group header moves on with its first row") << "orphan_header";
    QTest::newRow("texts keep off their frames; narrower only to stay on one line") << "cell_padding";
}

void TestReport::golden()
{
    QFETCH(QString, name);
    Report *r = makeReport(name + ".fr3");
    QVERIFY2(r->lastError().isEmpty(), qPrintable(r->lastError()));
    // Set before Prepare, because the templates ask for the golden values while laying out.
    r->setValueRequest(goldenValues);
    const QString dump = r->Prepare().dump();
    const QString expectedPath = goldenPath(name + ".txt");
    // When the variable is set, the current dump becomes the expected file, so the comparison
    // below passes trivially for this run.
    if (qEnvironmentVariableIntValue("KORVEL_UPDATE_GOLDEN")) {
        QFile f(expectedPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(dump.toUtf8());
    }
    QVERIFY2(QFile::exists(expectedPath), qPrintable("missing expected file " + expectedPath));
    const QString expected = QString::fromUtf8(readAll(expectedPath));
    // Compares line by line and reports the first difference with a 1-based line number.
    // QStringList::value returns an empty string past the end, so dumps of different lengths still
    // show where they part.
    if (dump != expected) {
        const QStringList a = dump.split('\n'), b = expected.split('\n');
        for (int i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i))
                QFAIL(qPrintable(
                    QStringLiteral("line %1\n got:      %2\n expected: %3").arg(i + 1).arg(a.value(i), b.value(i))));
    }
    // Nothing of a previous run remains when preparing again.
    QCOMPARE(r->Prepare().dump(), dump);
}

void TestReport::badTemplateFiles_data()
{
    // reason is a substring that lastError must contain, not the whole message.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged XML") << QByteArray("<korvel-report version=\"1\"><band kind=\"Summary\"") << "已损坏";
    // The explicit size of 16 keeps the bytes after the embedded NULs. The one-argument QByteArray
    // constructor would stop at the first '\0'.
    QTest::newRow("not XML at all") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16) << "不是报表格式文件";
    QTest::newRow("another program's XML")
        << QByteArray("<?xml version=\"1.0\"?><Report Version=\"4.0\"><ReportPage/></Report>") << "不是本程序";
    QTest::newRow("future version") << QByteArray("<korvel-report version=\"7\"/>") << "比本程序新";
    QTest::newRow("no version") << QByteArray("<korvel-report/>") << "版本号";
    QTest::newRow("unknown band kind") << QByteArray(
        "<korvel-report version=\"1\"><band kind=\"Chart\"/></korvel-report>")
                                       << "未知的报表区域";
    QTest::newRow("number that is not one")
        << QByteArray("<korvel-report version=\"1\"><band kind=\"Summary\" height=\"abc\"/></korvel-report>")
        << "已损坏";
    QTest::newRow("empty file") << QByteArray() << "不是报表格式文件";
}

void TestReport::badTemplateFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // Every row writes the same path, and WriteOnly truncates, so each row replaces the previous
    // row's content. The inner scope closes the file before it is loaded.
    const QString path = tmp.filePath("bad.fr3");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Report r;
    r.RegisterDataSource("people", people);
    QVERIFY(!r.LoadFromFile(path));
    QVERIFY2(r.lastError().contains(reason), qPrintable(r.lastError()));
    // A failed load must leave no bands behind, so preparing the empty template gives a single
    // page with no items.
    QVERIFY(r.templ().bands.isEmpty());
    QCOMPARE(r.Prepare().pageCount(), 1); // an empty report: one blank page
    QVERIFY(r.prepared().pages[0].items.isEmpty());
}

void TestReport::missingFileLoadsNothingSilently()
{
    Report r;
    // A good template is loaded first, so the checks below show that a missing file clears the
    // previous bands and variables without setting an error text.
    QVERIFY(r.LoadFromFile(goldenPath("variables.fr3")));
    QVERIFY(!r.LoadFromFile(tmp.filePath("no/such/file.fr3")));
    QVERIFY(r.lastError().isEmpty());
    QVERIFY(r.templ().bands.isEmpty());
    QCOMPARE(r.Variables().count(), 0);
}

void TestReport::saveStoresOnlyWhatDiffersAndReadsBack()
{
    Template t;
    // A null error pointer is passed because only success matters here.
    QVERIFY(loadTemplate(goldenPath("bands_groups.fr3"), &t, nullptr));
    // Three changes away from the defaults, which the saver therefore has to write. The XML checks
    // that follow show that unchanged defaults are left out.
    t.page.landscape = true;
    t.bands[0].objects[0].fill = QColor("#ffeecc");
    t.variables.append({" 分类", "{名称}", "值"});
    const QString path = tmp.filePath("saved.fr3");
    QString err;
    QVERIFY2(saveTemplate(path, t, &err), qPrintable(err));
    const QByteArray xml = readAll(path);
    QVERIFY(xml.contains("landscape=\"1\""));
    QVERIFY(!xml.contains("wrap="));   // default word wrap is not written
    QVERIFY(!xml.contains("valign=")); // nor the default alignment
    QVERIFY(!xml.contains("color=\"#000000\""));
    Template back;
    QVERIFY(loadTemplate(path, &back, &err));
    // Comparing the serialized forms of both templates covers every saved field at once. The field
    // checks after it pin down the specific changes.
    QCOMPARE(saveTemplateToData(back), saveTemplateToData(t));
    QCOMPARE(back.bands.size(), t.bands.size());
    QCOMPARE(back.bands[3].condition, t.bands[3].condition);
    QCOMPARE(back.variables.size(), 1);
    QCOMPARE(back.bands[0].objects[0].fill, QColor("#ffeecc"));

    // A failed save leaves the old file whole.
    QVERIFY(!saveTemplate(tmp.filePath("no/such/dir/x.fr3"), t, &err));
    // The directory does not exist, so the save fails and err must be filled.
    QVERIFY(!err.isEmpty());
}

void TestReport::cursorFollowsPrintedRowAndIsRestored()
{
    Report *r = makeReport("bands_groups.fr3");
    // The cursor starts on row 5. The last check shows Prepare puts it back there after walking
    // all 40 rows.
    people->MoveTo(5);
    QStringList seen;
    // The callback reads the data set's cursor: it sees the row being printed.
    Template t;
    // A single MasterData band over people with one text asking for {当前}. setTemplate replaces the
    // loaded golden template.
    Band data;
    data.kind = BandKind::MasterData;
    data.dataSource = "people";
    ReportObject o;
    o.text = "{当前}";
    o.w = 100;
    data.objects << o;
    t.bands << data;
    r->setTemplate(t);
    // The callback reads people's current row, so seen collects one name per printed row: 40
    // entries, from 职员01 to 职员40.
    r->setValueRequest([&](const QString &n) -> std::optional<QVariant> {
        if (n != u"{当前}")
            return std::nullopt;
        seen << people->AsString("Name");
        return QVariant(people->AsString("Name"));
    });
    r->Prepare();
    QCOMPARE(seen.size(), 40);
    QCOMPARE(seen.first(), QString("职员01"));
    QCOMPARE(seen.last(), QString("职员40"));
    QCOMPARE(people->currentRow(), 5);
}

void TestReport::numberFormats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // Each row formats value with format through formatValue and expects that exact text.
    QTest::newRow("two decimals") << QVariant(1001.0) << "0.00"
                                  << "1001.00";
    QTest::newRow("grouping") << QVariant(1234567.891) << "#,##0.00"
                              << "1,234,567.89";
    QTest::newRow("optional decimals") << QVariant(12.5) << "0.##"
                                       << "12.5";
    QTest::newRow("optional decimals, whole") << QVariant(12.0) << "0.##"
                                              << "12";
    QTest::newRow("suffix") << QVariant(3456.0) << "#,##0元"
                            << "3,456元";
    QTest::newRow("negative") << QVariant(-2.345) << "0.00"
                              << "-2.35";
    QTest::newRow("no format, whole double") << QVariant(2009.0) << ""
                                             << "2009";
    // 0.1 + 0.2 is 0.30000000000000004 as a double. The expected "0.3" shows that with no format a
    // value is not printed to its full precision.
    QTest::newRow("no format, fraction") << QVariant(0.1 + 0.2) << ""
                                         << "0.3";
    QTest::newRow("integer") << QVariant(2009) << ""
                             << "2009";
    // Text that reads as a number is formatted as one, while "abc" passes through unchanged.
    QTest::newRow("numeric text with format") << QVariant("15.5") << "0.00"
                                              << "15.50";
    QTest::newRow("text stays text") << QVariant("abc") << "0.00"
                                     << "abc";
    QTest::newRow("date") << QVariant(QDate(2009, 1, 10)) << "yyyy年MM月dd日"
                          << "2009年01月10日";
    // An ISO date text is read as a date before the date format applies. A null value gives an
    // empty text.
    QTest::newRow("date text") << QVariant("2009-01-25") << "yyyy年MM月dd日"
                               << "2009年01月25日";
    QTest::newRow("null") << QVariant() << "0.00"
                          << "";
}

void TestReport::numberFormats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatValue(value, format), expected);
}

void TestReport::expressionsParse()
{
    QList<AggregateSpec> aggs;
    // The nine segments are: "第", [Page], "页", {名称}, [源."列 名"], SUM(…), [COUNT()], [x], and the
    // unclosed "{". The two aggregates are collected into aggs in the order they appear.
    const CompiledText ct = compileText("第[Page]页{名称}[源.\"列 名\"][SUM([源.\"金额\"], Page)][COUNT()][x]{", &aggs);
    QCOMPARE(ct.segments.size(), 9);
    QCOMPARE(ct.segments[1].kind, Segment::Page);
    QCOMPARE(ct.segments[3].kind, Segment::Variable);
    QCOMPARE(ct.segments[3].text, QString("{名称}"));
    QCOMPARE(ct.segments[4].kind, Segment::Field);
    QCOMPARE(ct.segments[4].column, QString("列 名"));
    QCOMPARE(ct.segments[5].kind, Segment::Aggregate);
    QCOMPARE(aggs.size(), 2);
    QCOMPARE(aggs[0].scope, AggregateSpec::Page);
    QCOMPARE(aggs[0].arg.column, QString("金额"));
    QCOMPARE(aggs[1].func, AggregateSpec::Count);
    QCOMPARE(ct.segments[7].kind, Segment::Variable); // [x]: for the value request
    QCOMPARE(ct.segments[7].text, QString("x"));
    QCOMPARE(ct.segments[8].text, QString("{")); // an unclosed brace is text

    Report r;
    r.RegisterDataSource("people", people);
    // Row 2 is the third person, 职员03, in the first department. An unknown source and an unknown
    // column each give an empty text, hence the two trailing slashes. The unquoted column Dept
    // resolves as well.
    people->MoveTo(2);
    QCOMPARE(r.evaluate("[people.\"Name\"]/[people.Dept]/[nosuch.\"x\"]/[people.\"nosuch\"]"),
             QString("职员03/工程部//"));
}

void TestReport::pdfExportEmbedsCjkFonts()
{
    Report *r = makeReport("bands_groups.fr3");
    const QString pdf = tmp.filePath("list.pdf");
    QVERIFY2(r->ExportPdf(pdf), qPrintable(r->lastError()));
    // At least three pages, so the first-page and last-page footers checked below are different
    // pages.
    const int pages = r->prepared().pageCount();
    QVERIFY(pages >= 3);
    // "-" makes pdftotext write to stdout, and "-layout" keeps the line order of the page.
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    QVERIFY2(text.contains("人员费用清单"), qPrintable(text.left(400)));
    QVERIFY(text.contains("职员01"));
    // pdftotext drops the blanks between CJK characters.
    QVERIFY(QString(text).remove(' ').contains(QStringLiteral("第1页共%1页").arg(pages)));
    QVERIFY(QString(text).remove(' ').contains(QStringLiteral("第%1页共%1页").arg(pages)));
    QVERIFY(text.contains("工程部 小计（22 人）"));
    const QString fonts = run("pdffonts", {pdf});
    QVERIFY2(fonts.contains("WenQuanYi") || fonts.contains("UMing"), qPrintable(fonts));
    // The first two lines of pdffonts output are the column header and its rule. Every font line
    // after them must show "yes" in the embedded column.
    for (const QString &line : fonts.split('\n').mid(2))
        if (!line.trimmed().isEmpty())
            QVERIFY2(line.contains(" yes "), qPrintable("font not embedded: " + line));
}

// Texts go out to a PDF in batches per font and colour; fills, lines and texts drawn one
// by one (underlined) must still come in page order and in their own colours.
void TestReport::pdfTextsKeepTheirColoursAndOrder()
{
    PageModel m;
    // Font 1 differs from font 0 only in its last flag; it is the underlined font of the comments
    // below.
    m.fonts << FontSpec{QStringLiteral("Arial"), 20} << FontSpec{QStringLiteral("Arial"), 20, false, false, true};
    Page pg;
    pg.width = 100;
    pg.height = 70;
    // Adds a 90 × 12 text at x = 5 and the given y. A fill of 0 has zero alpha, so that text has
    // no background.
    auto text = [&](double y, const QString &t, int font, QRgb color, QRgb fill) {
        PageItem it;
        it.kind = PageItem::Text;
        it.r = QRectF(5, y, 90, 12);
        it.text = t;
        it.font = qint16(font);
        it.color = color;
        it.fill = fill;
        it.lineHeight = 10;
        pg.items << it;
    };
    text(5, "MMMM", 1, 0xffff0000, 0);           // red underlined, drawn alone
    text(20, "WWWW", 0, 0xff0000ff, 0);          // blue, batched
    text(35, "NNNN", 1, 0xffff0000, 0xffffff00); // red underlined on yellow, after the blue went out
    text(50, "HHHH", 0, 0xff00a000, 0);          // green, batched
    // The cover spans x 40–100 and y 48–64, so it lies over the right part of the green HHHH row
    // (y 50–62).
    PageItem cover;                              // a fill over the green text hides it
    cover.kind = PageItem::Rect;
    cover.r = QRectF(40, 48, 60, 16);
    cover.frame = FrameAll;
    cover.fill = 0xff808080;
    pg.items << cover;
    m.pages << pg;
    const QString pdf = tmp.filePath("colours.pdf");
    QString err;
    QVERIFY2(exportPdf(m, pdf, &err), qPrintable(err));
    // At 72 dpi pdftoppm writes colours.png and prints nothing on success, which the isEmpty check
    // relies on.
    QVERIFY(run("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, tmp.filePath("colours")}).isEmpty());
    const QImage img(tmp.filePath("colours.png"));
    QVERIFY(!img.isNull());
    // k is image pixels per page unit, because the page is 100 units wide.
    const double k = img.width() / 100.0;
    // Counts the pixels in a page-unit rectangle for which the test passed as near returns true.
    auto count = [&](double y0, double y1, double x0, double x1, auto near) {
        int n = 0;
        for (int y = int(y0 * k); y < int(y1 * k); ++y)
            for (int x = int(x0 * k); x < int(x1 * k); ++x)
                n += near(QColor(img.pixel(x, y))) ? 1 : 0;
        return n;
    };
    // A pixel matches when each channel is within 60 of the target, which allows for antialiased
    // glyph edges.
    auto is = [](int r, int g, int b) {
        return [=](const QColor &c) {
            return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
        };
    };
    QVERIFY(count(5, 17, 5, 95, is(255, 0, 0)) > 20);
    QVERIFY(count(20, 32, 5, 95, is(0, 0, 255)) > 20);
    QVERIFY(count(35, 47, 5, 95, is(255, 0, 0)) > 20);
    QVERIFY(count(35, 47, 5, 95, is(255, 255, 0)) > 20);
    // No blue in the third row shows that the batched blue text was not drawn again over the later
    // red one.
    QCOMPARE(count(35, 47, 5, 95, is(0, 0, 255)), 0);
    // The green is counted left of x = 38, short of the cover at 40, and the hidden part is
    // checked from 42. The 2-unit margins keep the cover's own edge out of both counts.
    QVERIFY(count(50, 62, 5, 38, is(0, 160, 0)) > 10); // left of the cover
    QCOMPARE(count(50, 62, 42, 95, is(0, 160, 0)), 0); // under it
    QVERIFY(run("pdftotext", {pdf, "-"}).contains("NNNN"));
}

void TestReport::frameLinesJoinOnlyWhereTheyMeet_data()
{
    QTest::addColumn<QList<QLineF>>("lines");
    QTest::addColumn<QList<QLineF>>("joined");
    using L = QList<QLineF>;
    // Each row gives the frame lines before merging and the lines expected afterwards, in any
    // order.
    QTest::newRow("cells side by side") << L{{0, 0, 10, 0}, {10, 0, 25, 0}, {25, 0, 30, 0}} << L{{0, 0, 30, 0}};
    // 12 and 12.000001 count as meeting, so the three stacked pieces join into one line from 0 to
    // 18.
    QTest::newRow("rows stacked") << L{{5, 0, 5, 6}, {5, 6, 5, 12}, {5, 12.000001, 5, 18}} << L{{5, 0, 5, 18}};
    // The same edge drawn in both directions collapses into a single left-to-right line.
    QTest::newRow("shared edge twice") << L{{0, 6, 10, 6}, {10, 6, 0, 6}} << L{{0, 6, 10, 6}};
    QTest::newRow("overlapping") << L{{0, 0, 8, 0}, {3, 0, 12, 0}} << L{{0, 0, 12, 0}};
    // A 0.5 gap along the line, or a 0.5 offset across it, keeps the pieces apart.
    QTest::newRow("gap stays") << L{{0, 0, 10, 0}, {10.5, 0, 20, 0}} << L{{0, 0, 10, 0}, {10.5, 0, 20, 0}};
    QTest::newRow("other row stays apart")
        << L{{0, 0, 10, 0}, {10, 0.5, 20, 0.5}} << L{{0, 0, 10, 0}, {10, 0.5, 20, 0.5}};
    QTest::newRow("slanted kept") << L{{0, 0, 10, 10}, {10, 10, 20, 20}} << L{{0, 0, 10, 10}, {10, 10, 20, 20}};
    // The box's four edges stay four lines, and the edges given right-to-left or bottom-to-top
    // come back in the opposite direction.
    QTest::newRow("box") << L{{0, 0, 10, 0}, {10, 0, 10, 5}, {10, 5, 0, 5}, {0, 5, 0, 0}}
                         << L{{0, 0, 10, 0}, {0, 5, 10, 5}, {0, 0, 0, 5}, {10, 0, 10, 5}};
}

// Printed, no glyph comes near a frame line: a strip inside each vertical line of every cell
// of the first row stays white (1 mm of padding; 0.5 mm where that keeps a text on one line).
void TestReport::framedTextsKeepOffTheirLines()
{
    Report *r = makeReport("cell_padding.fr3");
    const PageModel m = r->Prepare();
    const QString pdf = tmp.filePath("padding.pdf");
    QString err;
    QVERIFY2(exportPdf(m, pdf, &err), qPrintable(err));
    // 300 dpi is fine enough to resolve the sub-millimetre strips checked below.
    QVERIFY(run("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, tmp.filePath("padding")}).isEmpty());
    const QImage img(tmp.filePath("padding.png"));
    QVERIFY(!img.isNull());
    // The page width is in millimetres, so k converts millimetres to image pixels.
    const double k = img.width() / m.pages[0].width; // pixels per mm
    // The pads are listed in the order in which the first-row texts appear in the page's item
    // list.
    const double pads[] = {1, 1, 0.5, 1, 1};         // by column: the third fits on one line only narrower
    int inked = 0;
    for (const PageItem &it : m.pages[0].items) {
        // Only texts whose top is at most 11 mm, i.e. the first row, are checked.
        if (it.kind != PageItem::Text || it.r.top() > 11)
            continue; // the first row is enough
        // Guards pads against being read past its five entries.
        QVERIFY(inked < 5);
        const double pad = pads[inked++];
        // A pixel with gray below 160 counts as ink.
        auto dark = [&](double x0, double x1, double y0, double y1) {
            int n = 0;
            for (int y = int(y0 * k); y < int(y1 * k); ++y)
                for (int x = int(x0 * k); x < int(x1 * k); ++x)
                    n += qGray(img.pixel(x, y)) < 160 ? 1 : 0;
            return n;
        };
        // Strips between the lines' own width (with antialiasing) and the padding; the side
        // strips stop short of where a shorter neighbour's lines end.
        const QRectF r = it.r;
        // For pad = 1 the side strip runs from 0.3 to 0.95 mm inside the line; for pad = 0.5 it
        // runs from 0.3 to 0.45 mm. The first 0.3 mm is left for the line itself.
        const double side = pad - 0.05, top = r.top() + 0.3, sideEnd = r.top() + 6.7;
        QVERIFY2(dark(r.left() + 0.3, r.left() + side, top, sideEnd) == 0, qPrintable(it.text));
        QVERIFY2(dark(r.right() - side, r.right() - 0.3, top, sideEnd) == 0, qPrintable(it.text));
        // The top and bottom strips (0.3–0.75 mm inside) are checked over the full width.
        QVERIFY2(dark(r.left() + 0.3, r.right() - 0.3, r.top() + 0.3, r.top() + 0.75) == 0, qPrintable(it.text));
        QVERIFY2(dark(r.left() + 0.3, r.right() - 0.3, r.bottom() - 0.75, r.bottom() - 0.3) == 0, qPrintable(it.text));
        // Ink inside the padded area shows a text was actually drawn, so the white strips are not
        // white merely because the cell is empty.
        QVERIFY2(dark(r.left() + pad, r.right() - pad, top, r.bottom() - 0.3) > 0, qPrintable(it.text));
    }
    QCOMPARE(inked, 5);
}

void TestReport::frameLinesJoinOnlyWhereTheyMeet()
{
    QFETCH(QList<QLineF>, lines);
    QFETCH(QList<QLineF>, joined);
    // Merges in place. The keys round to three decimals, so 12.000001 prints as 12.000, and
    // sorting makes the output order irrelevant while the direction of each line still counts.
    mergeFrameLines(lines);
    auto key = [](const QLineF &l) {
        return QStringLiteral("%1,%2-%3,%4")
            .arg(l.x1(), 0, 'f', 3)
            .arg(l.y1(), 0, 'f', 3)
            .arg(l.x2(), 0, 'f', 3)
            .arg(l.y2(), 0, 'f', 3);
    };
    QStringList got, want;
    for (const QLineF &l : lines)
        got << key(l);
    for (const QLineF &l : joined)
        want << key(l);
    got.sort();
    want.sort();
    QCOMPARE(got, want);
}

void TestReport::charShaperMatchesWholeShaping_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("kerning");
    QTest::addColumn<QString>("text");
    // Rows with -1 check only the condition below: a text whose parts do not add up to the whole
    // must be refused.
    QTest::addColumn<int>("composes"); // 1 must, 0 must not, -1 the font's ligatures or kerning decide
    // The report's own font (CJK fallback, no kerning) on list texts: all composed.
    QTest::newRow("code") << "Arial" << false << "TB000004" << 1;
    QTest::newRow("project") << "Arial" << false << "城南第104号住宅楼及配套工程" << 1;
    QTest::newRow("date") << "Arial" << false << "2009-05-05" << 1;
    QTest::newRow("amount") << "Arial" << false << "1,234,567.125" << 1;
    QTest::newRow("caption") << "宋体" << false << "业务主办人：孙七 (合计)" << 1;
    QTest::newRow("latin words") << "DejaVu Sans" << false << "Office file, fluffy waffle" << -1;
    // Kerning moves neighbours: those pairs must be shaped whole.
    QTest::newRow("kerned") << "DejaVu Sans" << true << "AVATAR WAVY To" << -1;
    // Marks, right-to-left scripts and tabs are never put together from characters.
    QTest::newRow("combining mark") << "DejaVu Sans" << false << QStringLiteral("Cafe\u0301") << 0;
    QTest::newRow("arabic") << "DejaVu Sans" << false << QStringLiteral("\u0633\u0644\u0627\u0645") << 0;
    QTest::newRow("hebrew in latin") << "DejaVu Sans" << false << QStringLiteral("ab \u05D0\u05D1 cd") << 0;
    QTest::newRow("tab") << "Arial" << false << "a\tb" << 0;
}

void TestReport::charShaperMatchesWholeShaping()
{
    QFETCH(QString, family);
    QFETCH(bool, kerning);
    QFETCH(QString, text);
    QFETCH(int, composes);
    // Only the -1 rows need the real font, so only those rows are skipped when it is missing.
    if (composes < 0 && !QFontDatabase::families().contains(family))
        QSKIP("the font with ligatures and kerning is not installed");
    QImage device(1, 1, QImage::Format_RGB32);
    // 720 dpi is 720 / 0.0254 ≈ 28346 dots per metre. A fine resolution makes the advances precise
    // enough for the exact comparisons.
    device.setDotsPerMeterX(int(std::lround(720 / 0.0254)));
    device.setDotsPerMeterY(int(std::lround(720 / 0.0254)));
    QFont font = makeFont({family, 10});
    font.setKerning(kerning);
    CharShaper shaper(font, &device);
    CharShaper::Glyphs whole;
    // whole holds the glyphs from shaping the text in one piece, the reference for everything
    // below.
    shaper.layOut(text, &whole);
    // New neighbours are tried a few per text: a text repeated (a list column) gets there.
    bool composed = false;
    CharShaper::Glyphs glyphs;
    double advance = -1;
    // compose is retried up to text.size() times and stops at the first success, because it may
    // learn only a few new neighbour pairs per call.
    for (int i = 0; i < text.size() && !composed; ++i)
        composed = shaper.compose(text, &glyphs, &advance);
    if (composes >= 0)
        QCOMPARE(composed, composes == 1);
    // Where the fonts join letters (ligatures) or move them (kerning), the parts are not
    // the whole: then the text must have been refused.
    const QFontMetricsF fm(font, &device);
    // parts sums each character's own advance. It differs from the whole text's advance where
    // kerning or ligatures act. A glyph count unlike the character count likewise shows joined or
    // split characters.
    double parts = 0;
    for (const QChar c : text)
        parts += fm.horizontalAdvance(QString(c));
    if (whole.size() != text.size() || std::abs(parts - fm.horizontalAdvance(text)) > 1e-9)
        QVERIFY(!composed);
    if (composes < 0) // these rows are there for the joining and moving
        QVERIFY(whole.size() != text.size() || std::abs(parts - fm.horizontalAdvance(text)) > 1e-9);
    // A refused text must leave the glyph list empty.
    if (!composed) {
        QVERIFY(glyphs.isEmpty());
        return;
    }
    // Exactly what shaping the whole text gives, and the width QFontMetricsF measures.
    QCOMPARE(glyphs.size(), whole.size());
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // Fonts are compared through rawFonts, since the two glyph lists hold indices into that
        // table.
        QCOMPARE(shaper.rawFonts()[glyphs[i].font], shaper.rawFonts()[whole[i].font]);
        QCOMPARE(glyphs[i].glyph, whole[i].glyph);
        QCOMPARE(glyphs[i].pos, whole[i].pos);
    }
    // The composed advance must equal QFontMetricsF's measurement exactly, not just approximately.
    QCOMPARE(advance, QFontMetricsF(font, &device).horizontalAdvance(text));
}

void TestReport::xlsxExportReadsBackWithNumbers()
{
    // Skips rather than fails when openpyxl cannot be imported.
    if (QProcess::execute("/usr/bin/python3", {"-c", "import openpyxl"}) != 0)
        QSKIP("python3-openpyxl is not installed (scripts/deps.sh installs it)");
    Report *r = makeReport("bands_groups.fr3");
    const QString path = tmp.filePath("list.xlsx");
    QVERIFY2(r->ExportXlsx(path), qPrintable(r->lastError()));
    // The script prints the row count, the first row whose first cell starts with "1. ", and the
    // first merged range in sorted order.
    const QString script = QStringLiteral(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "rows=[[c.value for c in r] for r in ws.iter_rows()]\n"
        "print(len(rows))\n"
        "print([r for r in rows if r and isinstance(r[0],str) and r[0].startswith('1. ')][0])\n"
        "print(sorted(str(m) for m in ws.merged_cells.ranges)[:1])\n");
    const QString out = run("/usr/bin/python3", {"-c", script, path});
    const QStringList lines = out.split('\n');
    // Rows: title, per page header/column header/footer, 3 group headers + footers, 40 rows, summary.
    QVERIFY2(lines.value(0).toInt() > 40, qPrintable(out));
    // The first data row: name text, department text, amount as a number.
    QVERIFY2(lines.value(1).contains("'1. 职员01'") && lines.value(1).contains("1000.5"), qPrintable(out));
    // The amount must arrive as the number 1000.5, not as formatted text.
    QVERIFY2(!lines.value(1).contains("'1,000.50'"), qPrintable(out));
    // A merged range prints like "A1:D1". With no merged ranges the line is "[]", which has no
    // colon.
    QVERIFY2(lines.value(2).contains(":"), qPrintable(out)); // the title spans merged columns
}

void TestReport::rtfExportHoldsTablesAndPageBreaks()
{
    Report *r = makeReport("bands_groups.fr3");
    r->Prepare();
    const QByteArray rtf = rtfDocument(r->prepared());
    QVERIFY(rtf.startsWith("{\\rtf1"));
    // One page break between consecutive pages: pageCount − 1 of them.
    QCOMPARE(rtf.count("\\page\n"), r->prepared().pageCount() - 1);
    QVERIFY(rtf.contains("\\trowd"));
    QVERIFY(rtf.contains("\\cell "));
    // 职 is U+804C, written as a signed 16-bit \u value with its GBK bytes as fallback.
    QVERIFY(rtf.contains("{\\uc2\\u-32692\\'d6\\'b0}"));
    // The opening and closing braces must balance over the whole document.
    int depth = 0;
    for (char c : rtf)
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    QCOMPARE(depth, 0);
    QVERIFY(r->ExportRtf(tmp.filePath("list.rtf")));
    // ExportRtf writes exactly the bytes that rtfDocument returns.
    QCOMPARE(readAll(tmp.filePath("list.rtf")), rtf);
    // Read back by an RTF reader.
    QString text = run("unrtf", {"--html", tmp.filePath("list.rtf")});
    // unrtf writes non-ASCII characters as decimal entities. Each one is replaced by its character
    // and the search restarts from the beginning, until no entity remains.
    static const QRegularExpression entity("&#(\\d+);");
    for (auto m = entity.match(text); m.hasMatch(); m = entity.match(text))
        text.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toInt()));
    text.remove(QRegularExpression("<[^>]*>"));
    QVERIFY2(text.contains("人员费用清单") && text.contains("职员01") && text.contains("工程部 小计（22 人）"),
             qPrintable(text.left(600)));
}

void TestReport::previewNavigatesFindsAndRelaysOut()
{
    Report *r = makeReport("bands_groups.fr3");
    ModalDriver driver;
    int pagesBefore = 0;
    driver.then<PreviewWindow>([&](PreviewWindow *w) {
        pagesBefore = w->pageCount();
        // The preview opens at 100 % on page 0 with at least three pages. Any other state rejects,
        // which makes the landscape checks after ShowReport fail.
        if (w->zoom() != 1.0 || w->currentPage() != 0 || pagesBefore < 3)
            return int(QDialog::Rejected);
        w->showPage(pagesBefore - 1);
        if (w->currentPage() != pagesBefore - 1)
            return int(QDialog::Rejected);
        w->showPage(pagesBefore); // past the end: stays
        // Finding 职员40 stays on the last page, and finding 职员01 from there goes back to page 0.
        if (!w->findNext("职员40") || w->currentPage() != pagesBefore - 1)
            return int(QDialog::Rejected);
        if (!w->findNext("职员01") || w->currentPage() != 0)
            return int(QDialog::Rejected);
        if (w->findNext("没有这个词"))
            return int(QDialog::Rejected);
        w->fitPage();
        if (w->zoom() >= 1.0) // a whole A5 page in a 760-pixel-high window is less than 100 %
            return int(QDialog::Rejected);
        // One top-level outline entry per department group: three.
        if (w->findChild<QTreeWidget *>("Outline")->topLevelItemCount() != 3)
            return int(QDialog::Rejected);
        w->pageSetup(); // the page setup dialog arrives at the next step
        return int(QDialog::Accepted);
    });
    driver.then<QDialog>([](QDialog *d) {
        d->findChild<QRadioButton *>("RBLandscape")->setChecked(true);
        return int(QDialog::Accepted);
    });
    // Returns after the queued handlers have run. The landscape choice has to reach both the
    // template and the re-laid-out pages.
    r->ShowReport();
    QVERIFY(r->templ().page.landscape);
    QVERIFY(r->prepared().pages[0].width > r->prepared().pages[0].height);
    // pagesBefore was captured inside the preview handler.
    QVERIFY(r->prepared().pageCount() > pagesBefore); // fewer rows fit a landscape A5 page
}

void TestReport::previewShowsALoadErrorOnce()
{
    const QString path = tmp.filePath("broken.fr3");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Version 99 is newer than the program accepts, which gives the "比本程序新" error.
        f.write("<korvel-report version=\"99\"/>");
    }
    Report r;
    QVERIFY(!r.LoadFromFile(path));
    MessageRecorder rec;
    ModalDriver driver;
    // Two accepting handlers are queued for the two ShowReport calls below.
    driver.then([](QDialog *) { return int(QDialog::Accepted); });
    driver.then([](QDialog *) { return int(QDialog::Accepted); });
    r.ShowReport();
    // The first ShowReport shows one message naming the file and the reason. The second adds none.
    QCOMPARE(rec.count(), 1);
    QVERIFY(rec.last().text.contains("broken.fr3"));
    QVERIFY(rec.last().text.contains("比本程序新"));
    r.ShowReport();
    QCOMPARE(rec.count(), 1);
}

// Exports without a preview lay the report out page by page and keep none of it; the
// file must hold exactly what the kept pages give, "page X of Y" included.
void TestReport::streamedExportsMatchThePreparedPages_data() { golden_data(); }

void TestReport::streamedExportsMatchThePreparedPages()
{
    QFETCH(QString, name);
    Report *r = makeReport(name + ".fr3");
    r->setValueRequest(goldenValues);
    // Row 5 must be restored after the streamed export, as it was after Prepare.
    people->MoveTo(5);
    const QString rtfPath = tmp.filePath(name + "-streamed.rtf");
    QVERIFY2(r->ExportRtf(rtfPath), qPrintable(r->lastError()));
    // A streamed run keeps the page count but not the items. The empty last page shows that no
    // items were kept.
    QVERIFY(r->prepared().streamed);
    QVERIFY(r->prepared().pages.constLast().items.isEmpty());
    const int streamedPages = r->prepared().pageCount();
    // Outline lines from the dump are compared to show that the streamed run still records the
    // outline.
    const QStringList streamedOutline = r->prepared().dump().split('\n').filter(QRegularExpression("^outline"));
    QCOMPARE(people->currentRow(), 5);

    const PageModel &kept = r->Prepare();
    QVERIFY(!kept.streamed);
    QCOMPARE(streamedPages, kept.pageCount());
    QCOMPARE(streamedOutline, kept.dump().split('\n').filter(QRegularExpression("^outline")));
    // The streamed RTF must be byte-identical to the RTF built from the kept pages.
    QCOMPARE(readAll(rtfPath), rtfDocument(kept));

    // A PDF streamed twice over (a first pass counts the pages) reads as the kept one.
    const QString keptPdf = tmp.filePath(name + "-kept.pdf"), streamedPdf = tmp.filePath(name + "-streamed.pdf");
    QVERIFY(r->ExportPdf(keptPdf));
    // Setting the same template drops the kept pages, so the next ExportPdf has to stream.
    r->setTemplate(r->templ()); // drops the kept pages
    QVERIFY2(r->ExportPdf(streamedPdf), qPrintable(r->lastError()));
    QVERIFY(r->prepared().streamed);
    QCOMPARE(run("pdftotext", {"-layout", streamedPdf, "-"}), run("pdftotext", {"-layout", keptPdf, "-"}));
}

void TestReport::keptPagesReadBackAsLaidOut()
{
    // Laid-out pages: the kept ones against the same pages handed over whole, in items and drawn.
    for (const char *name : {"bands_groups", "tall_band", "letter_pages"}) {
        Report *r = makeReport(QString::fromLatin1(name) + ".fr3");
        r->setValueRequest(goldenValues);
        const PageModel kept = r->Prepare();
        QVERIFY(kept.pageCount() > 1);
        QList<Page> whole;
        // The sink collects every page as it is handed over and returns true to continue. The
        // second argument passes the page count the kept run found.
        QVERIFY(r->streamPages(
            [&](const PageModel &, const Page &pg) {
                whole << pg;
                return true;
            },
            kept.pageCount()));
        QCOMPARE(whole.size(), kept.pageCount());
        for (int i = 0; i < whole.size(); ++i) {
            // A copy of the kept page, compared field by field and then drawn.
            const Page packed = kept.pages[i];
            QVERIFY2(
                pageDifference(packed, whole[i]).isEmpty(),
                qPrintable(QStringLiteral("%1 page %2: ").arg(name).arg(i + 1) + pageDifference(packed, whole[i])));
            // Both versions are painted onto white 420 × 600 images and must match pixel for
            // pixel.
            QImage a(420, 600, QImage::Format_RGB32), b(a.size(), a.format());
            for (QImage *img : {&a, &b}) {
                img->fill(Qt::white);
                QPainter p(img);
                drawPage(p, kept, img == &a ? packed : whole[i], 2, QStringLiteral("1"));
            }
            QCOMPARE(a, b);
        }
    }

    // Values a layout seldom makes: every field off its default, texts empty, null, repeated,
    // Latin-1, CJK and beyond the BMP, numbers that are no whole thousandths, the total mark.
    PageItem odd;
    odd.kind = PageItem::Rect;
    odd.hAlign = 2;
    odd.frame = 15;
    odd.isNumber = true;
    odd.font = -1;
    odd.penWidth = 0.1f + 0.2f;
    // 0.1 + 0.2 is 0.30000000000000004, not a whole thousandth. -0.0 has different bits from 0.0.
    // A negative width and 1e300 are also outside the usual ranges.
    odd.r = QRectF(0.1 + 0.2, -0.0, -12.5, 1e300);
    odd.text = QStringLiteral("é ÿ");
    odd.color = 0x12345678;
    odd.fill = 0xffffffff;
    // NaN can only compare equal here because pageDifference compares bit patterns.
    odd.number = std::nan("");
    odd.lineHeight = 3.25f;
    odd.textTop = -1;
    odd.textWidth = 1e-30f;
    odd.pad = 0;
    odd.image = 7;
    // An empty but non-null whole, against the null one set on cjk below; pageDifference tells
    // them apart.
    odd.whole = QStringLiteral("");
    odd.dateFormat = QStringLiteral("yyyy-MM-dd");
    PageItem cjk = odd;
    cjk.kind = PageItem::Text;
    // The total mark appears twice, next to CJK text and an emoji beyond the BMP.
    cjk.text = QStringLiteral("第 %1 页 共 %1 页 😀").arg(kTotalPagesMark);
    cjk.r.moveTop(123.4567);
    cjk.whole = QString();
    PageItem repeated = cjk; // same text again: only its mark stays unfilled
    repeated.r.setWidth(2.0 / 3);
    Page edge;
    edge.width = 297.0000001;
    // The edge page holds two default items at the ends, with odd and cjk items repeated in
    // between.
    edge.items << PageItem() << odd << cjk << repeated << odd << PageItem();
    PageList list;
    list << Page() << edge;
    // After fillTotal with {{1, 2}}, only item 2 of page 1 has its marks replaced: both become 12.
    // The repeated text at item 3 keeps its marks.
    list.fillTotal({{1, 2}}, QStringLiteral("12"));
    Page expected = edge;
    expected.items[2].text = QStringLiteral("第 12 页 共 12 页 😀");
    QCOMPARE(list.size(), 2);
    QVERIFY(list[0].items.isEmpty());
    QCOMPARE(list.height(1), 297.0);
    QVERIFY2(pageDifference(list[1], expected).isEmpty(), qPrintable(pageDifference(list[1], expected)));
}

void TestReport::streamedLayoutStopsWhereItsOutputFails()
{
    Report *r = makeReport("bands_groups.fr3");
    // bands_groups prints a total page count, and letter_pages (checked below) does not.
    QVERIFY(r->showsTotalPages());
    people->MoveTo(3);
    QList<int> itemsSeen;
    // The sink refuses the second page, so streamPages returns false.
    QVERIFY(!r->streamPages([&](const PageModel &, const Page &page) {
        itemsSeen << int(page.items.size());
        return itemsSeen.size() < 2;
    }));
    // Exactly two calls: no page laid out after the refusal reaches the sink.
    QCOMPARE(itemsSeen.size(), 2); // nothing laid out after the refusal reaches the sink
    QVERIFY(itemsSeen[0] > 0 && itemsSeen[1] > 0);
    // The cursor returns to row 3 even when streaming stops early.
    QCOMPARE(people->currentRow(), 3);
    QVERIFY(!makeReport("letter_pages.fr3")->showsTotalPages());

    // A layout that stops short leaves no file behind and says why.
    rpt::Template t;
    QString err;
    // A5 is 210 mm tall, so a 400 mm page header cannot fit on a page and the layout stops.
    QVERIFY2(loadTemplateFromData(R"(<korvel-report version="1"><page paper="A5"/>
        <band kind="PageHeader" height="400"><text x="0" y="0" w="10" h="5">x</text></band>
        <band kind="MasterData" height="5" source="people"><text x="0" y="0" w="50" h="5">[people."Name"]</text></band>
        </korvel-report>)",
                                  &t, &err),
             qPrintable(err));
    Report *stopped = makeReport({});
    stopped->setTemplate(t);
    // Each exporter in turn must fail with the layout error as its lastError.
    for (const QString file : {"stopped.pdf", "stopped.rtf", "stopped.xlsx"}) {
        const QString path = tmp.filePath(file);
        const bool ok = file.endsWith("pdf") ? stopped->ExportPdf(path)
            : file.endsWith("rtf")           ? stopped->ExportRtf(path)
                                             : stopped->ExportXlsx(path);
        QVERIFY2(!ok, qPrintable(file));
        QVERIFY(!stopped->layoutError().isEmpty());
        QCOMPARE(stopped->lastError(), stopped->layoutError());
        // Neither the target file nor its ".part" file may remain.
        QVERIFY2(!QFile::exists(path) && !QFile::exists(path + ".part"), qPrintable(file));
    }
}

void TestReport::cancelStopsPreparing()
{
    Report *r = makeReport("bands_groups.fr3");
    int calls = 0;
    // Returning false cancels. Here that happens once the total is 40 and at least 10 rows are
    // done.
    r->setProgress([&](int done, int total) {
        ++calls;
        return !(total == 40 && done >= 10);
    });
    people->MoveTo(7);
    r->Prepare();
    QVERIFY(r->cancelled());
    // The cursor returns to row 7 after a cancel, and row 12 has not been laid out.
    QCOMPARE(people->currentRow(), 7); // the cursor comes back after a cancel too
    QVERIFY(calls >= 1);
    QVERIFY(!r->prepared().dump().contains("职员12"));
    // With the callback cleared, the next Prepare runs to the end and clears the cancelled state.
    r->setProgress({});
    r->Prepare();
    QVERIFY(!r->cancelled());
    QVERIFY(r->prepared().dump().contains("职员40"));
}

void TestReport::printsThePageRangeChosen()
{
    Report *r = makeReport("bands_groups.fr3");
    ModalDriver driver;
    // A rejected print dialog makes Print return false.
    driver.then<QPrintDialog>([](QPrintDialog *) { return int(QDialog::Rejected); });
    QVERIFY(!r->Print());
    const QString pdf = tmp.filePath("printed.pdf");
    driver.then<QPrintDialog>([&](QPrintDialog *d) {
        // The pages go to a PDF file rather than a printer, limited to pages 2–3.
        d->printer()->setOutputFileName(pdf); // a file printer stands in for paper
        d->printer()->setPrintRange(QPrinter::PageRange);
        d->printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    QVERIFY(r->Print());
    const QString info = run("pdfinfo", {pdf});
    // pdfinfo must report exactly two pages, and the text must hold 职员40 but not 职员01.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
    const QString text = run("pdftotext", {pdf, "-"});
    QVERIFY(text.contains("职员40"));
    QVERIFY(!text.contains("职员01"));
}

void TestReport::designerEditsUndoesAndSaves()
{
    const QString path = tmp.filePath("designed.fr3");
    QVERIFY(QFile::copy(goldenPath("variables.fr3"), path));
    Report r;
    QVERIFY(r.LoadFromFile(path));
    ModalDriver driver;
    driver.then<DesignerWindow>([&](DesignerWindow *w) {
        using Sel = DesignerWindow::Sel;
        const Template original = w->doc();
        w->select({Sel{0, 0}});
        // 2.4 snaps to 2 mm while 3 stays 3.
        w->moveSelection(2.4, 3); // snapped to whole millimetres
        if (w->doc().bands[0].objects[0].x != 2 || w->doc().bands[0].objects[0].y != 3)
            return 1;
        // The width later saved is 180, so this step takes 10 mm off the object's width.
        w->resizeSelection(-10, 0);
        w->addObject(ObjectKind::Line); // into the selected band
        // The first selected object, (0, 1), is the one the others align to, so object 2 must end
        // at object 1's x.
        w->select({Sel{0, 1}, Sel{0, 2}, Sel{0, 0}});
        w->align(DesignerWindow::AlignLeft); // to the first selected
        if (w->doc().bands[0].objects[2].x != w->doc().bands[0].objects[1].x)
            return 2;
        w->select({Sel{0, 3}});
        w->deleteSelection();
        w->addBand(BandKind::Summary);
        // Six undoable steps: move, resize, add line, align, delete, add band.
        if (w->undoStack()->count() != 6 || !w->modified())
            return 3;
        // Undoing all six must give back the original serialized template and clear the modified
        // flag.
        for (int i = 0; i < 6; ++i)
            w->undoStack()->undo();
        if (saveTemplateToData(w->doc()) != saveTemplateToData(original) || w->modified())
            return 4;
        // Redoing twice brings back only the move and the resize, the state saved below.
        w->undoStack()->redo();
        w->undoStack()->redo();
        // The property panel edits the selected object as one undoable step.
        w->select({Sel{0, 1}});
        auto *text = w->findChild<QLineEdit *>("PropText");
        if (!text)
            return 5;
        text->setText("新的文字[Page]");
        // The edit goes into the document on editingFinished as one step. Pushing it drops the
        // four undone steps, so the stack holds 3.
        emit text->editingFinished();
        if (w->doc().bands[0].objects[1].text != u"新的文字[Page]" || w->undoStack()->count() != 3)
            return 6;
        w->undoStack()->undo();
        if (w->doc().bands[0].objects[1].text == u"新的文字[Page]")
            return 7;
        // The save must clear the modified flag. It stores x = 2 and w = 180 with the edit undone.
        if (!w->save() || w->modified())
            return 8;
        return int(QDialog::Accepted);
    });
    QCOMPARE(r.Design(), int(QDialog::Accepted));
    Template back;
    QVERIFY(loadTemplate(path, &back, nullptr));
    QCOMPARE(back.bands[0].objects[0].x, 2.0);
    QCOMPARE(back.bands[0].objects[0].w, 180.0);
    // Both variables the template defines are saved back.
    QCOMPARE(back.variables.size(), 2); // the template's own variables are kept

    // Closing with unsaved changes asks; No leaves the file as it was.
    MessageRecorder rec;
    // The save question is answered No.
    rec.answer(MsgAnswer::No);
    driver.then<DesignerWindow>([](DesignerWindow *w) {
        w->select({DesignerWindow::Sel{0, 0}});
        w->moveSelection(5, 0);
        // Rejecting with an unsaved move asks the recorded question. Answering No leaves x at 2 on
        // disk.
        w->reject();
        return w->result();
    });
    r.Design();
    QCOMPARE(rec.last().text, QString("报表格式已修改，是否保存？"));
    QVERIFY(loadTemplate(path, &back, nullptr));
    QCOMPARE(back.bands[0].objects[0].x, 2.0);
}

void TestReport::designerDropsFieldsAndVariables()
{
    Report r;
    r.RegisterDataSource("people", people);
    r.Variables().AddCategory(" 公司信息变量");
    r.Variables().AddVariable(" 公司信息变量", "{公司名称}");
    const QString path = tmp.filePath("new.fr3");
    // The file does not exist, so the designer starts from its default template: three bands, with
    // MasterData second.
    r.setFileName(path); // a missing template: the designer starts from the defaults
    ModalDriver driver;
    driver.then<DesignerWindow>([&](DesignerWindow *w) {
        auto *tree = w->findChild<QTreeWidget *>("VariableTree");
        QStringList exprs;
        // Every tree entry that stores an expression in UserRole is collected: variables, fields
        // and [Page].
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (!(*it)->data(0, Qt::UserRole).toString().isEmpty())
                exprs << (*it)->data(0, Qt::UserRole).toString();
        if (!exprs.contains("{公司名称}") || !exprs.contains("[people.\"Amount\"]") || !exprs.contains("[Page]"))
            return 1;
        if (w->doc().bands.size() != 3 || w->doc().bands[1].kind != BandKind::MasterData)
            return 2;
        // Turns a position in millimetres inside the first band into a widget point with the
        // canvas scale.
        auto drop = [&](const QString &text, QPointF mm) {
            const double k = w->canvasScale();
            w->dropAt(QPointF(4 + (10 + mm.x()) * k, 4 + 18 + mm.y() * k).toPoint(), text); // first band
        };
        // Dropped on empty space, a new text appears at x = 20 (20.4 snapped) and y = 5.
        drop("{公司名称}", {20.4, 5});      // empty space: a new text there
        // (25, 6) lies inside that text, so the field is appended and the band keeps one object.
        drop("[people.\"Name\"]", {25, 6}); // onto that text: appended to it
        const auto &objs = w->doc().bands[0].objects;
        if (objs.size() != 1 || objs[0].text != u"{公司名称}[people.\"Name\"]" || objs[0].x != 20 || objs[0].y != 5)
            return 3;
        return w->save() ? int(QDialog::Accepted) : 4;
    });
    QCOMPARE(r.Design(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(path));
    people->MoveTo(0);
    // The saved template prepares with the cursor on row 0, and its first item reads the first
    // person's name.
    QCOMPARE(r.Prepare().pages[0].items[0].text, QString("职员01"));
}

// Generates main, which creates the application object and runs every test slot of TestReport.
QTEST_MAIN(TestReport)
#include "test_report.moc"
