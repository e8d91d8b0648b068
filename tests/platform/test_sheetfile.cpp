// Reading the spreadsheets an office brings: CSV in the encodings and separators Excel
// writes, .xlsx with shared and inline strings, dates in both date systems, and files
// that must be refused quickly.
#include "SheetFile.h"
#include "SheetRead.h"
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using SheetFile::Sheet;

class TestSheetFile : public QObject {
    Q_OBJECT
private slots:
    void csvEncodingsAndSeparators_data();
    void csvEncodingsAndSeparators();
    void serialDates();
    void xlsxFromOpenpyxl();
    void xlsxInlineStringsAndSparseCells();
    void refusedFiles_data();
    void refusedFiles();

private:
    // It lives as long as the test object, so files from earlier slots stay in it until the run
    // ends.
    QTemporaryDir m_dir;
    // Returns the full path, and that is what the reader opens.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // The script gets the target path as sys.argv[1]. The returned text comes from RunPython, and
    // callers treat an empty result as success.
    QString python(const QString &script, const QString &name)
    {
        QString error;
        RunPython(script, {m_dir.filePath(name)}, &error);
        return error;
    }
};

namespace {
// Turns a sheet into strings so a whole table fits in one QCOMPARE. A QDate prints as ISO, so 5
// January 2009 compares as "2009-01-05". Any other value uses toString, so an empty cell (invalid
// QVariant) gives "" and 1234.5 gives "1234.5".
QList<QStringList> texts(const Sheet &s)
{
    QList<QStringList> out;
    for (const auto &row : s.rows) {
        QStringList r;
        for (const QVariant &v : row)
            r << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
        out << r;
    }
    return out;
}

QByteArray gbk(const QString &s)
{
    // For these Chinese characters GB18030 produces the same two-byte codes as GBK, with no BOM,
    // so the reader must tell the encoding from the bytes alone.
    QStringEncoder e("GB18030");
    return e(s);
}
} // namespace

void TestSheetFile::csvEncodingsAndSeparators_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("separator");
    // One header row and two data rows. They hold a quoted line break, a separator inside quotes,
    // doubled quotes, an empty field and two date spellings.
    const QString body = QStringLiteral(
        "工程名称;建设单位;开标日期\r\n\"教学楼\r\n及附属工程\";\"某局;三处\";2009-1-5\r\n"
        "\"说\"\"明\"\"\";;2009/01/05\r\n");
    QTest::newRow("GBK, semicolons, quoted line break") << gbk(body) << "GB18030"
                                                        << ";";
    // Every ';' is replaced, including the one inside quotes, so the expected quoted field becomes
    // 某局 + tab + 三处. That is why the test builds it from sep.
    QString tabs = body;
    tabs.replace(';', '\t');
    QTest::newRow("UTF-8 with BOM, tabs") << QByteArray("\xEF\xBB\xBF") + tabs.toUtf8() << "UTF-8"
                                          << "\t";
    QString commas = body;
    commas.replace(';', ',');
    // This row also turns the quoted CRLF into LF. All rows expect "教学楼\n及附属工程", so a CRLF inside
    // quotes must be read as a single \n.
    QTest::newRow("UTF-8, commas, LF only") << commas.replace("\r\n", "\n").toUtf8() << "UTF-8"
                                            << ",";
}

void TestSheetFile::csvEncodingsAndSeparators()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, separator);
    Sheet s;
    QString error;
    QVERIFY2(SheetFile::read(write("a.csv", bytes), &s, &error), qPrintable(error));
    QCOMPARE(s.encoding, encoding);
    QCOMPARE(QString(s.separator), separator);
    const QString sep = separator;
    // The date columns stay as text. texts() would print a QDate as "2009-01-05", so seeing
    // "2009-1-5" shows that CSV fields are never turned into dates.
    QCOMPARE(texts(s),
             (QList<QStringList>{{"工程名称", "建设单位", "开标日期"},
                                 {"教学楼\n及附属工程", "某局" + sep + "三处", "2009-1-5"},
                                 {"说\"明\"", "", "2009/01/05"}}));
    // The field between ";;" must be an invalid QVariant, not an empty string.
    QVERIFY(!s.rows[2][1].isValid()); // an empty field is an empty cell
}

// In the 1900 system serial 1 is 1 January 1900, and 59 and 61 land on 28 February and 1 March.
// That is because Excel counts a 29 February 1900 at 60. A time fraction such as .75 is dropped.
// In the 1904 system serial 0 is 1 January 1904, so the same day is 1462 lower (39818 becomes
// 38356). Negative or huge serials give an invalid QDate.
void TestSheetFile::serialDates()
{
    struct Case {
        double serial;
        bool mac;
        QDate date;
    } cases[] = {{1, false, {1900, 1, 1}},
                 {59, false, {1900, 2, 28}},
                 {61, false, {1900, 3, 1}},
                 {39818, false, {2009, 1, 5}},
                 {39818.75, false, {2009, 1, 5}},
                 {0, true, {1904, 1, 1}},
                 {38356, true, {2009, 1, 5}},
                 {-1, false, {}},
                 {1e12, false, {}}};
    for (const Case &c : cases)
        QCOMPARE(SheetFile::dateOfSerial(c.serial, c.mac), c.date);
}

void TestSheetFile::xlsxFromOpenpyxl()
{
    if (!HaveOpenpyxl())
        QSKIP("python3-openpyxl is not installed (scripts/deps.sh installs it)");
    // The same workbook is written twice, once in the 1904 date system. The expected dates do not
    // change, so the reader must honour the workbook's epoch.
    for (const bool mac : {false, true}) {
        const QString err = python(QStringLiteral("import openpyxl,sys,datetime\n"
                                                  "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
                                                  "wb=openpyxl.Workbook()\n"
                                                  "%1\n"
                                                  "ws=wb.active\n"
                                                  "ws.append(['2009年投标工程登记'])\n"
                                                  "ws.merge_cells('A1:D1')\n"
                                                  "ws.append(['项目名称','招标人','开标时间','金额'])\n"
                                                  "ws.append(['甲工程','某局',datetime.date(2009,1,5),1234.5])\n"
                                                  "ws.append(['乙\\n工程',None,datetime.datetime(2009,12,31,9,30),7])\n"
                                                  "ws.append(['甲工程','某局','2009年1月5日','1,000元'])\n"
                                                  "wb.save(sys.argv[1])\n")
                                       .arg(mac ? "wb.epoch=CALENDAR_MAC_1904" : ""),
                                   "b.xlsx");
        QVERIFY2(err.isEmpty(), qPrintable(err));
        Sheet s;
        QString error;
        QVERIFY2(SheetFile::read(m_dir.filePath("b.xlsx"), &s, &error), qPrintable(error));
        // The merged title row keeps only its one cell. None reads as "", and a datetime at 9:30
        // becomes just its date. Dates and amounts typed as text, such as "2009年1月5日" and
        // "1,000元", stay strings.
        QCOMPARE(texts(s),
                 (QList<QStringList>{{"2009年投标工程登记"},
                                     {"项目名称", "招标人", "开标时间", "金额"},
                                     {"甲工程", "某局", "2009-01-05", "1234.5"},
                                     {"乙\n工程", "", "2009-12-31", "7"},
                                     {"甲工程", "某局", "2009年1月5日", "1,000元"}}));
        // rows[2][2] is the date and rows[2][3] the amount, held as QDate and Double, while the
        // typed date in row 4 stays a QString.
        QCOMPARE(s.rows[2][2].typeId(), QMetaType::QDate);
        QCOMPARE(s.rows[2][3].typeId(), QMetaType::Double);
        QCOMPARE(s.rows[4][2].typeId(), QMetaType::QString);
    }
}

// A file written by another program: inline strings, a row and cells left out, no styles.
void TestSheetFile::xlsxInlineStringsAndSparseCells()
{
    // The sheet's relationship id is rId7 and its target is data.xml, so the reader has to follow
    // workbook.xml.rels to find it. Two runs of an inline string must be joined. Column B and row
    // 2 are left out.
    const QString err = python(
        QStringLiteral(
            "import zipfile,sys\n"
            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
            "z.writestr('[Content_Types].xml','<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "content-types\"/>')\n"
            "z.writestr('xl/workbook.xml','<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
            "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
            "name=\"a\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>')\n"
            "z.writestr('xl/_rels/workbook.xml.rels','<Relationships><Relationship Id=\"rId7\" "
            "Target=\"worksheets/data.xml\"/></Relationships>')\n"
            "z.writestr('xl/worksheets/data.xml','<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
            "<is><r><t>工程</t></r><r><t>名称</t></r></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>金额</t></is></c>"
            "</row><row r=\"3\"><c r=\"A3\" t=\"str\"><v>丙</v></c><c r=\"C3\"><v>-2.5</v></c></row>"
            "</sheetData></worksheet>')\n"),
        "c.xlsx");
    QVERIFY2(err.isEmpty(), qPrintable(err));
    Sheet s;
    QString error;
    QVERIFY2(SheetFile::read(m_dir.filePath("c.xlsx"), &s, &error), qPrintable(error));
    // The missing B cells read as "", and the missing row 2 becomes an empty row rather than being
    // dropped.
    QCOMPARE(texts(s), (QList<QStringList>{{"工程名称", "", "金额"}, {}, {"丙", "", "-2.5"}}));
}

void TestSheetFile::refusedFiles_data()
{
    QTest::addColumn<QString>("script"); // writes the file; empty: bytes below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A workbook listing one sheet. Rows that use it append that sheet's XML as
    // xl/worksheets/sheet1.xml.
    const QString zip = QStringLiteral(
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
        "z.writestr('xl/workbook.xml','<workbook><sheets><sheet r:id=\"x\" xmlns:r=\"r\"/></sheets></workbook>')\n");
    QTest::newRow("empty") << "" << QByteArray() << "文件是空的";
    QTest::newRow("only blank lines") << "" << QByteArray("\r\n\r\n") << "文件是空的";
    QTest::newRow("binary") << "" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << "不是文本表格文件";
    // These eight bytes begin an OLE compound file, the container of both .xls and
    // password-protected .xlsx files.
    QTest::newRow("encrypted or .xls") << "" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "已加密";
    QTest::newRow("a zip but no workbook") << "import zipfile,sys\nzipfile.ZipFile(sys.argv[1],'w').writestr('a','b')\n"
                                           << QByteArray() << "不是Excel文件";
    // A zip local file header cut off after ten bytes.
    QTest::newRow("truncated zip") << "" << QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) << "不是Excel文件";
    // About 70 MiB of spaces deflates to a small archive. It must be refused for its size, and
    // within the time bound checked below.
    QTest::newRow("zip bomb") << zip + "z.writestr('xl/worksheets/sheet1.xml',b'<a>'+b' '*(70*1024*1024))\n"
                              << QByteArray() << "太大";
    QTest::newRow("broken XML") << zip + "z.writestr('xl/worksheets/sheet1.xml','<worksheet><sheetData><row>')\n"
                                << QByteArray() << "已损坏";
    // 300 cells against the limit of 200 set in refusedFiles.
    QTest::newRow("cells over the cap") << zip
            + "z.writestr('xl/worksheets/sheet1.xml','<worksheet><sheetData><row r=\"1\">'+"
              "''.join('<c><v>1</v></c>' for i in range(300))+'</row></sheetData></worksheet>')\n"
                                        << QByteArray() << "太大";
    // XFD is the last Excel column, 16384. A single cell there would need a row far wider than the
    // 200-cell limit.
    QTest::newRow("a cell far out") << zip
            + "z.writestr('xl/worksheets/sheet1.xml','<worksheet><sheetData>"
              "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row></sheetData></worksheet>')\n"
                                    << QByteArray() << "太大";
    // One cell, but on row 900000.
    QTest::newRow("a row far down") << zip
            + "z.writestr('xl/worksheets/sheet1.xml','<worksheet><sheetData>"
              "<row r=\"900000\"><c><v>1</v></c></row></sheetData></worksheet>')\n"
                                    << QByteArray() << "太大";
}

void TestSheetFile::refusedFiles()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString path = m_dir.filePath("bad.xlsx");
    // With no script the bytes are written as they are. Otherwise the earlier row's bad.xlsx is
    // removed and the script writes a new one.
    if (script.isEmpty()) {
        path = write("bad.xlsx", bytes);
    } else {
        QFile::remove(path);
        const QString err = python(script, "bad.xlsx");
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    SheetFile::Limits limits;
    // The cell limit is lowered to 200 so that small generated files can reach it.
    limits.maxCells = 200;
    Sheet s;
    QString error;
    QElapsedTimer t;
    t.start();
    QVERIFY(!SheetFile::read(path, &s, &error, limits));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A refusal leaves the Sheet with no rows, even when some cells were read before the error.
    QVERIFY(s.rows.isEmpty());                                              // nothing half read
    // 3000 ms is the limit. It applies to the zip bomb and to the far-out cell and row as much as
    // to the short files.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed()))); // refused quickly
}

QTEST_GUILESS_MAIN(TestSheetFile)
#include "test_sheetfile.moc"
