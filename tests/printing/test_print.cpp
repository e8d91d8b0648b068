// The letter printing window: letter variables, stepping the register's cursor, the
// designer's variable list, and shipped letter formats filled from real letters.
#include "TestSession.h"
#include "ADOClass.h"
#include "AddEditRef.h"
#include "Dataset.h"
#include "Fixture.h"
#include "LetterKeys.h"
#include "LetterSeal.h"
#include "LetterWindows.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "SheetRead.h"
#include "PreviewWindow.h"
#include "Print.h"
#include "PubModule.h"
#include "QrScan.h"
#include "Referral.h"
#include "Report.h"
#include "ReportFormatList.h"
#include "VerifyRef.h"
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A set with its company row; the operator may print and change letters.
int makeSet(const Fixture &f)
{
    // The operator name and the rights are set on every call. Rights P1, P2 and P4 are granted,
    // and modifyRunsTheRegistersCommand later replaces them to see a refusal.
    CurrentSession().operatorName = QStringLiteral("张三");
    CurrentSession().rights = Permissions::parse(QStringLiteral("P1=1\r\nP2=1\r\nP4=1"));
    // The generated id of the R_Item row links the R_Corp row and every letter to this set. A
    // second call makes a second, separate set.
    const int id = int(f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"CorpName", "浙江建工集团"}}));
    f.insert("R_Corp",
             {{"ItemID", id},
              {"CorpName", "浙江建工集团有限公司"},
              {"CorpTel", "0571-88886666"},
              {"CorpFax", "0571-88887777"},
              {"CorpAddress", "杭州市文三路1号"},
              {"RefCodeShort", "浙建介NO："},
              {"LicenceName", "王五"}});
    return id;
}

QVariantMap letter(int set, int number, const QString &project, const QString &transactor, const QString &start)
{
    // DateEnd is always the start date plus 15 days, so the {有效期} variable reads 15 unless a test
    // overrides the dates. The Memo value keeps a CRLF line break, which the variables must pass
    // through unchanged.
    return {{"ItemID", set},
            {"RefNumber", number},
            {"ProjectName", project},
            {"BuildUnits", "某市建设局"},
            {"Introducer", "张三"},
            {"IntUserCount", "贰"},
            {"IntContact", "13800000000"},
            {"Auditing", "李审批"},
            {"Status", "开具"},
            {"DateStart", start},
            {"DateEnd", QDate::fromString(start, Qt::ISODate).addDays(15).toString(Qt::ISODate)},
            {"BuildType", "市政"},
            {"XMJL", "王经理"},
            {"Affiche", "有"},
            {"Supply", "某招标代理公司"},
            {"AppUnit", "第三分公司"},
            {"Transactor", transactor},
            {"TraTel", "0571-1"},
            {"SignUpAddres", "交易中心三楼"},
            {"SignUpCost", 1000.5},
            {"ElseCost", 0.5},
            {"CountCost", 1001},
            {"ArtPerson", "钱委托"},
            {"ArtCardCode", "330102198001011234"},
            {"Memo", "第一行\r\n第二行"}};
}

// Opens the register on the set and runs body with a printing window over it.
void withPrintWindow(ModalDriver &d, int set, const std::function<void(TFrmReferral *, TFrmPrint *)> &body)
{
    // The session's letters id, year and name choose which set the register opens.
    CurrentSession().letters.id = set;
    CurrentSession().letters.year = 2009;
    CurrentSession().letters.name = QStringLiteral("浙江建工集团");
    // The register's handler queues the print window's handler before it clicks print. The print
    // window opens modally from that click, so its handler must already be waiting. Both handlers
    // reject, which closes each dialog after its checks.
    d.then<TFrmReferral>([&d, body](TFrmReferral *reg) {
        reg->show();
        d.then<TFrmPrint>([reg, body](TFrmPrint *w) {
            body(reg, w);
            return int(QDialog::Rejected);
        });
        reg->dxBarPrintClick();
        return int(QDialog::Rejected);
    });
    // ShowReferral returns only after both dialogs have closed, so body has already run and filled
    // any captured results by the time withPrintWindow returns.
    LetterWindows::ShowReferral(CurrentSession());
}

void copyShippedTemplates(const Fixture &f)
{
    // Every .fr3 file in SHIPPED_DIR is copied into the fixture's Report folder. The result of
    // QFile::copy is not checked.
    for (const QString &name : QDir(QStringLiteral(SHIPPED_DIR)).entryList({"*.fr3"}))
        QFile::copy(QStringLiteral(SHIPPED_DIR "/") + name, f.path("Report/" + name));
}

QString value(TFrmPrint *w, const QString &name)
{
    // An empty optional means the window does not answer that name. It becomes "<not ours>", so
    // the expected tables can list names that should not match.
    const auto v = w->frxReportRefGetValue(name);
    return v ? v->toString() : QStringLiteral("<not ours>");
}
} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void letterVariables();
    void amountAndDateEdgeCases_data();
    void amountAndDateEdgeCases();
    void variableCatalogue();
    void stepsMoveTheRegistersCursor();
    void modifyRunsTheRegistersCommand();
    void ledgerListsEveryLetterOfTheSetInOrder();
    void shippedLetterPrintsToPdf();
    void ledgerExportsKeepValuesWhole();
    void previewShowsTheCurrentLetter();
    void printedCodeVerifies();
};

void TestPrint::letterVariables()
{
    Fixture f;
    const int set = makeSet(f);
    f.insert("R_RefList", letter(set, 2009001, "一号路改造工程", "赵主办", "2009-01-10"));
    MessageRecorder rec;
    ModalDriver d;
    // The expected values trace the rules the window applies. The number is shown as text. {有效期}
    // is the days from DateStart to DateEnd (15). The capital dates come from DateToChinese. The
    // small dates pad the month and day to two digits. {金额小写} is CountCost with two decimals,
    // while the two fees are shown as stored.
    withPrintWindow(d, set, [](TFrmReferral *, TFrmPrint *w) {
        const QList<std::pair<const char *, const char *>> expected = {
            {"{软件名称}", "Korvel介绍信管理软件"},
            {"{公司名称}", "浙江建工集团有限公司"},
            {"{编号简称}", "浙建介NO："},
            {"{公司电话}", "0571-88886666"},
            {"{传真}", "0571-88887777"},
            {"{公司地址}", "杭州市文三路1号"},
            {"{法人姓名}", "王五"},
            {"{介绍信编号}", "2009001"},
            {"{建设单位}", "某市建设局"},
            {"{工程名称}", "一号路改造工程"},
            {"{介绍人}", "张三"},
            {"{介绍人数}", "贰"},
            {"{介绍人电话}", "13800000000"},
            {"{审批人}", "李审批"},
            {"{介绍信状态}", "开具"},
            {"{开具日期大写}", "二○○九年一月十日"},
            {"{有效期}", "15"},
            {"{作废日期大写}", "二○○九年一月二十五日"},
            {"{开具日期小写}", "2009年01月10日"},
            {"{作废日期小写}", "2009年01月25日"},
            {"{项目经理}", "王经理"},
            {"{工程类型}", "市政"},
            {"{招标公告}", "有"},
            {"{招标代理}", "某招标代理公司"},
            {"{申请单位}", "第三分公司"},
            {"{业务主办人}", "赵主办"},
            {"{主办人电话}", "0571-1"},
            {"{报名地址}", "交易中心三楼"},
            {"{报名费}", "1000.5"},
            {"{其他费}", "0.5"},
            {"{金额小写}", "1001.00"},
            {"{金额大写}", "壹仟零壹元整"},
            {"{委托人}", "钱委托"},
            {"{委托人身份证号}", "330102198001011234"},
            {"{备注}", "第一行\r\n第二行"},
            // Matching is on the whole name, exactly.
            {"公司名称", "<not ours>"},
            {"{公司名称 }", "<not ours>"},
            {"{年度}", "<not ours>"},
        };
        // The failure message of QVERIFY2 names the variable that differed.
        for (const auto &[name, text] : expected)
            QVERIFY2(value(w, QString::fromUtf8(name)) == QString::fromUtf8(text), name);
        QCOMPARE(w->lblname->text(), QString("一号路改造工程"));
        QCOMPARE(w->lblBuild->text(), QString("某市建设局"));
        QCOMPARE(w->lbluser->text(), QString("张三"));
        QCOMPARE(w->windowTitle(), QString("介绍信打印"));
        // The format list holds the new data file's letter formats, the first chosen.
        QCOMPARE(w->Formats->CBXReport->count(), 2);
        QCOMPARE(w->Formats->CBXReport->currentIndex(), 0);
    });
    // A pending count of 0 proves that both queued handlers ran, and a recorder count of 0 proves
    // that no message box appeared.
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestPrint::amountAndDateEdgeCases_data()
{
    QTest::addColumn<QVariant>("cost");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("expected"); // 金额小写, 金额大写, 有效期, 开具日期小写, 作废日期大写
    // A null CountCost prints as 0.00 and gives empty capital words, just as AmountToChinese gives
    // for 0.
    QTest::newRow("empty amount") << QVariant() << "2009-01-10"
                                  << "2009-01-25"
                                  << QStringList{"0.00", "", "15", "2009年01月10日", "二○○九年一月二十五日"};
    // When the end is before the start, the day count is still 15, so the difference is taken
    // without its sign. Each date is printed as given: 开具 is the start, 作废 is the end.
    QTest::newRow("swapped dates") << QVariant(1001) << "2009-01-25"
                                   << "2009-01-10"
                                   << QStringList{"1001.00", "壹仟零壹元整", "15", "2009年01月25日",
                                                  "二○○九年一月十日"};
    // The day count crosses the year end: 2009-12-31 to 2010-01-01 is 1 day. The cost 12.5 prints
    // as 12.50.
    QTest::newRow("cents") << QVariant(12.5) << "2009-12-31"
                           << "2010-01-01"
                           << QStringList{"12.50", "壹拾贰元伍角", "1", "2009年12月31日", "二○一○年一月一日"};
    // Null dates give empty text for the day count and for both date forms.
    QTest::newRow("no dates") << QVariant(0) << ""
                              << "" << QStringList{"0.00", "", "", "", ""};
}

void TestPrint::amountAndDateEdgeCases()
{
    QFETCH(QVariant, cost);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, expected);
    Fixture f;
    const int set = makeSet(f);
    QVariantMap l = letter(set, 2009001, "工程", "赵", "2009-01-10");
    l["CountCost"] = cost;
    // An empty string in the row becomes a null QVariant, so the column is stored as NULL rather
    // than as ''.
    l["DateStart"] = start.isEmpty() ? QVariant() : QVariant(start);
    l["DateEnd"] = end.isEmpty() ? QVariant() : QVariant(end);
    f.insert("R_RefList", l);
    ModalDriver d;
    QStringList got;
    // The values are gathered inside the lambda and compared outside it. A failing QCOMPARE
    // returns only from the function it is written in, so inside a lambda it would just leave the
    // lambda.
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        for (const char *name : {"{金额小写}", "{金额大写}", "{有效期}", "{开具日期小写}", "{作废日期大写}"})
            got << value(w, QString::fromUtf8(name));
    });
    QCOMPARE(got, expected);
}

void TestPrint::variableCatalogue()
{
    Fixture f;
    const int set = makeSet(f);
    ModalDriver d;
    withPrintWindow(d, set, [](TFrmReferral *, TFrmPrint *w) {
        ReportVariables &vars = w->Formats->report()->Variables();
        // A stale category and variable are added first. The checks below then show that
        // BuildReportVariables clears the variables before listing them again.
        vars.AddCategory("stale");
        vars.AddVariable("stale", "{旧变量}", "x");
        w->BuildReportVariables();
        // The category names begin with a space and must match exactly.
        QCOMPARE(vars.categories(), (QStringList{" 公司信息变量", " 介络信报表变量"}));
        QCOMPARE(vars.names(" 公司信息变量"),
                 (QStringList{"{公司名称}", "{公司电话}", "{传真}", "{公司地址}", "{编号简称}", "{法人姓名}"}));
        const QStringList letterVars = vars.names(" 介络信报表变量");
        // There are 29 letter variables and 6 company variables, which gives the total of 35.
        // {软件名称} has a value but is in neither list.
        QCOMPARE(letterVars.size(), 29);
        QCOMPARE(letterVars.first(), QString("{介绍信编号}"));
        QCOMPARE(letterVars.mid(27), (QStringList{"{备注}", "{二维码}"}));
        QCOMPARE(vars.count(), 35);
        QVERIFY(!letterVars.contains("{软件名称}"));
        // Every listed name is answered by the window.
        for (const QString &name : letterVars)
            QVERIFY2(w->frxReportRefGetValue(name).has_value(), qPrintable(name));
    });
}

void TestPrint::stepsMoveTheRegistersCursor()
{
    Fixture f;
    const int set = makeSet(f);
    for (int i = 1; i <= 3; ++i)
        f.insert("R_RefList", letter(set, 2009000 + i, QStringLiteral("工程%1").arg(i), "赵", "2009-01-10"));
    ModalDriver d;
    int afterClose = -1;
    QPointer<TFrmPrint> print;
    CurrentSession().letters.id = set;
    d.then<TFrmReferral>([&](TFrmReferral *reg) {
        reg->show();
        // MoveTo counts from 0 and RecNo counts from 1. MoveTo(1) makes 工程2 current, and after
        // stepping back to 工程1, RecNo is 1.
        reg->RefList()->MoveTo(1);
        d.then<TFrmPrint>([reg, &print](TFrmPrint *w) {
            print = w;
            // The checks run in an immediately called lambda, so a failing QCOMPARE leaves only
            // that lambda and the handler still returns its dialog result.
            [&] {
                QCOMPARE(w->lblname->text(), QString("工程2"));
                w->BtnPrior->click();
                QCOMPARE(w->lblname->text(), QString("工程1"));
                w->BtnPrior->click(); // before the first: stays
                QCOMPARE(w->lblname->text(), QString("工程1"));
                QCOMPARE(reg->RefList()->RecNo(), 1);
                w->BtnNext->click();
                w->BtnNext->click();
                w->BtnNext->click(); // after the last: stays
                QCOMPARE(w->lblname->text(), QString("工程3"));
                QCOMPARE(value(w, "{介绍信编号}"), QString("2009003"));
            }();
            return int(QDialog::Rejected);
        });
        reg->dxBarPrintClick();
        // RecNo is read after the print window has closed, which shows that the print window's
        // steps moved the register's own cursor.
        afterClose = reg->RefList()->RecNo();
        return int(QDialog::Rejected);
    });
    LetterWindows::ShowReferral(CurrentSession());
    QCOMPARE(afterClose, 3); // the register keeps the position
    // The QPointer becomes null when the window is destroyed, so this proves that closing the
    // window also deleted it.
    QVERIFY(print.isNull()); // gone once closed
}

void TestPrint::modifyRunsTheRegistersCommand()
{
    Fixture f;
    const int set = makeSet(f);
    f.insert("R_RefList", letter(set, 2009001, "工程1", "赵", "2009-01-10"));
    MessageRecorder rec;
    ModalDriver d;
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        // Only one edit-dialog handler is queued. The first click, made with P2 granted, uses it
        // up.
        d.then<TFrmAddEditRef>([](TFrmAddEditRef *e) {
            e->show();
            [&] { QCOMPARE(e->windowTitle(), QString("修改介绍信")); }();
            return int(QDialog::Rejected);
        });
        w->BtnModifiy->click();
        QCOMPARE(rec.count(), 0);
        // parse replaces the whole rights set, so P2 is now refused. The second click shows the
        // refusal message, which names the operator, and opens no dialog.
        CurrentSession().rights = Permissions::parse("P2=0");
        w->BtnModifiy->click();
        QCOMPARE(rec.texts(), QStringList{"当前操作员：“张三”  您没有操作此功能的权限?"});
    });
    QCOMPARE(d.pending(), 0);
}

void TestPrint::ledgerListsEveryLetterOfTheSetInOrder()
{
    Fixture f;
    copyShippedTemplates(f);
    const int set = makeSet(f);
    // The second set gets one letter of its own. The ledger must leave that letter out.
    const int other = makeSet(f);
    f.insert("R_RefList", letter(set, 2009001, "丙工程", "孙", "2009-03-01"));
    f.insert("R_RefList", letter(set, 2009002, "甲工程", "赵", "2009-02-01"));
    f.insert("R_RefList", letter(set, 2009003, "乙工程", "孙", "2009-01-01"));
    f.insert("R_RefList", letter(other, 2009004, "别的帐套", "孙", "2009-01-01"));
    ModalDriver d;
    QString dump;
    withPrintWindow(d, set, [&](TFrmReferral *reg, TFrmPrint *w) {
        // The cursor is moved to the last letter first. Preparing the ledger walks every letter of
        // the set, and the RecNo check shows the cursor is put back afterwards.
        reg->RefList()->Last(); // whatever letter is current
        Report *r = w->Formats->report();
        QVERIFY(r->LoadFromFile(f.path("Report/介绍信登记台帐.fr3")));
        w->BuildReportVariables();
        // The prepared report's dump is its text, and it is searched for the project names.
        dump = r->Prepare().dump();
        QCOMPARE(reg->RefList()->RecNo(), 3); // the cursor comes back
    });
    const QStringList order = {"乙工程", "丙工程", "甲工程"}; // 孙 by date, then 赵
    // at starts at -1 and each name must be found after the one before it. A missing name gives -1
    // from indexOf and fails the check. The order traced from the letters is 乙 (孙, 01-01), then 丙
    // (孙, 03-01), then 甲 (赵).
    int at = -1;
    for (const QString &p : order) {
        const int next = int(dump.indexOf(p));
        QVERIFY2(next > at, qPrintable(p + " out of order"));
        at = next;
    }
    QVERIFY(!dump.contains("别的帐套"));
}

void TestPrint::shippedLetterPrintsToPdf()
{
    Fixture f;
    copyShippedTemplates(f);
    const int set = makeSet(f);
    f.insert("R_RefList", letter(set, 2009001, "一号路改造工程", "赵主办", "2009-01-10"));
    ModalDriver d;
    const QString pdf = f.path("letter.pdf");
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        Report *r = w->Formats->report();
        QVERIFY(r->LoadFromFile(f.path("Report/介绍信.fr3")));
        w->BuildReportVariables();
        QVERIFY(r->ExportPdf(pdf));
    });
    // Spaces are removed from the PDF text, so words that the layout spreads apart still match.
    // The expected "浙建介NO：2009001号" joins RefCodeShort to the letter number.
    const QString text = PdfText(pdf, false).remove(' ');
    for (const char *want : {"浙江建工集团有限公司", "浙建介NO：2009001号", "一号路改造工程", "壹仟零壹元整",
                             "二○○九年一月十日", "某市建设局"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), want);
}

void TestPrint::previewShowsTheCurrentLetter()
{
    Fixture f;
    copyShippedTemplates(f);
    const int set = makeSet(f);
    f.insert("R_RefList", letter(set, 2009001, "一号路改造工程", "赵", "2009-01-10"));
    f.insert("R_RefList", letter(set, 2009002, "二号桥工程", "赵", "2009-01-11"));
    MessageRecorder rec;
    ModalDriver d;
    QStringList previewed;
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        for (int i = 0; i < 2; ++i) {
            // A handler without a type matches any dialog. It records the preview's class name
            // without its namespace, and which letter the prepared report holds. One handler is
            // queued per preview, before each preview click.
            d.then([&, w](QDialog *preview) {
                previewed << QString(preview->metaObject()->className()).section("::", -1)
                          << QString(w->Formats->report()->prepared().dump().contains("二号桥工程") ? "2" : "1");
                return int(QDialog::Rejected);
            });
            w->Formats->BtnPreviewClick();
            // Stepping to the next letter between the two previews makes the second preview show
            // 二号桥工程.
            w->BtnNext->click();
        }
    });
    QCOMPARE(previewed, (QStringList{"PreviewWindow", "1", "PreviewWindow", "2"}));
    QCOMPARE(rec.count(), 0);
}

// The shipped letter to PDF, the page rendered as a scanner would at 150 and 300 dpi and
// as a phone photo would (smaller, turned, soft, JPEG), the codes read back and checked in
// the verification window: genuine; then what the data says since (voided, deleted,
// changed), a letter past its days, and a text altered by hand.
void TestPrint::printedCodeVerifies()
{
    Fixture f;
    copyShippedTemplates(f);
    const int set = makeSet(f);
    // The first letter starts two days ago, so it is inside its 15 days. The second letter dates
    // from 2009, so it is past its days and gives the lapsed verdict.
    const QString recent = QDate::currentDate().addDays(-2).toString(Qt::ISODate);
    f.insert("R_RefList", letter(set, 2009001, "一号路改造工程（二标段）", "赵主办", recent));
    f.insert("R_RefList", letter(set, 2009002, "二号桥工程", "赵主办", "2009-01-10"));
    ModalDriver d;
    const QString pdf = f.path("letter.pdf"), lapsedPdf = f.path("lapsed.pdf");
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        Report *r = w->Formats->report();
        QVERIFY(r->LoadFromFile(f.path("Report/介绍信.fr3")));
        w->BuildReportVariables();
        QVERIFY(r->ExportPdf(pdf));
        // BtnNextClick makes the second letter current, and the same loaded report is exported
        // again as lapsedPdf.
        w->BtnNextClick();
        QVERIFY(r->ExportPdf(lapsedPdf));
    });
    // After two exports there is exactly one signing key, made at the first print.
    QCOMPARE(LetterKeys::all().size(), 1); // made at the first print

    // render writes out + ".png", because -singlefile names the page without a number. It returns
    // an empty string if pdftoppm fails or takes more than 60 seconds.
    const auto render = [&f](const QString &file, int dpi) {
        const QString out = f.path(QStringLiteral("page%1").arg(dpi));
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-png", "-singlefile", file, out});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
        return out + ".png";
    };
    QStringList texts;
    for (int dpi : {150, 300}) {
        const QString png = render(pdf, dpi);
        QVERIFY2(!png.isEmpty(), "pdftoppm renders the page");
        const QrScan::Outcome scan = QrScan::ScanFile(png);
        QCOMPARE(scan.texts.size(), 2); // the letter and its counterfoil
        // The letter and its counterfoil carry the same code, and both resolutions must read back
        // that same code.
        QCOMPARE(scan.texts[0], scan.texts[1]);
        texts << scan.texts[0];
    }
    QCOMPARE(texts[0], texts[1]);
    const QString code = texts[0];
    QVERIFY(code.contains("一号路改造工程（二标段）"));

    // A photo: 60 % of the 300 dpi page, turned 3 degrees, softened, saved as a JPEG.
    QImage page(f.path("page300.png"));
    // The page is scaled to 60 %, turned 3 degrees, then shrunk to 3/4 and scaled back up to
    // soften it. In the second statement, photo.width() is still the width of the turned image, so
    // the final size equals the turned size.
    QImage photo = page.scaledToWidth(page.width() * 6 / 10, Qt::SmoothTransformation)
                       .transformed(QTransform().rotate(3), Qt::SmoothTransformation);
    photo = photo.scaledToWidth(photo.width() * 3 / 4, Qt::SmoothTransformation)
                .scaledToWidth(photo.width(), Qt::SmoothTransformation);
    // Turning the image leaves transparent corners, and JPEG keeps no alpha. The photo is
    // therefore painted over an opaque fill of RGB32 before saving.
    QImage flat(photo.size(), QImage::Format_RGB32);
    flat.fill(QColor(235, 232, 225)); // the turned corners show the table under the paper
    {
        QPainter p(&flat);
        p.drawImage(0, 0, photo);
    }
    // The image is saved at JPEG quality 60, so compression artefacts are part of what the scan
    // must survive.
    QVERIFY(flat.save(f.path("photo.jpg"), "JPEG", 60));

    MessageRecorder rec;
    TFrmVerifyRef w(CurrentSession());
    // OpenImage scans the file, puts the code's text in TextScan and shows the verdict.
    w.OpenImage(f.path("photo.jpg"));
    QCOMPARE(w.LblVerdict->text(), QStringLiteral("真实有效"));
    QCOMPARE(w.TextScan->toPlainText(), code);

    w.OpenImage(render(lapsedPdf, 150));
    QCOMPARE(w.LblVerdict->text(), QStringLiteral("已过期"));

    // verdict places the text straight into TextScan and clicks verify, so it checks a code
    // without scanning an image.
    const auto verdict = [&w](const QString &text) {
        w.TextScan->setPlainText(text);
        w.BtnVerify->click();
        return w.LblVerdict->text();
    };
    // Changing one word of the signed text gives 内容被修改.
    QCOMPARE(verdict(QString(code).replace("二标段", "三标段")), QStringLiteral("内容被修改"));
    // A new key signs from now on; letters signed with the old one stay genuine.
    LetterKeys::makeNew();
    QCOMPARE(verdict(code), QStringLiteral("真实有效"));
    // The steps from here build on each other in this order. Once the stored project no longer
    // matches the code, the verdict is 内容被修改, with a reason naming 项目. The name is then restored
    // and the letter voided, which gives 已作废. The row is deleted, which gives 编号不存在. Finally every
    // key is deleted, which gives 非本单位签发.
    f.exec("UPDATE R_RefList SET ProjectName=? WHERE RefNumber=?", {"一号路改造工程", 2009001});
    QCOMPARE(verdict(code), QStringLiteral("内容被修改"));
    QVERIFY(w.LblReason->text().contains("项目"));
    f.exec("UPDATE R_RefList SET ProjectName=?, BlankOut=1 WHERE RefNumber=?", {"一号路改造工程（二标段）", 2009001});
    QCOMPARE(verdict(code), QStringLiteral("已作废"));
    f.exec("DELETE FROM R_RefList WHERE RefNumber=?", {2009001});
    QCOMPARE(verdict(code), QStringLiteral("编号不存在"));
    f.exec("DELETE FROM R_SignKey");
    QCOMPARE(verdict(code), QStringLiteral("非本单位签发"));
    // Text that is not a letter code gives 无法识别.
    QCOMPARE(verdict("https://example.com/"), QStringLiteral("无法识别"));

    // Not a picture, a picture without a code: a verdict, not a failure.
    w.OpenImage(f.path("letter.pdf"));
    QCOMPARE(w.LblVerdict->text(), QStringLiteral("无法识别"));
    QVERIFY(!w.LblReason->text().isEmpty());
    QCOMPARE(rec.count(), 0);
}

QTEST_MAIN(TestPrint)
#include "test_print.moc"

// The shipped ledger of 300 letters taken to a spreadsheet and a word processor: names
// whole (no line breaks of the layout), dates as dates, the page setup carried over, and
// in the word processor every letter number on one line.
void TestPrint::ledgerExportsKeepValuesWhole()
{
    // ReadXlsx and RunPython both depend on openpyxl, so the whole test is skipped without it.
    if (!HaveOpenpyxl())
        QSKIP("python3-openpyxl is not installed (scripts/deps.sh installs it)");
    Fixture f;
    copyShippedTemplates(f);
    const int set = makeSet(f);
    QStringList names;
    QSet<QString> dates;
    // i runs from 1, so the start dates run from 2009-01-02 to 2009-10-28, 300 different days. The
    // handler alternates between 孙 and 赵.
    for (int i = 1; i <= 300; ++i) {
        const QString name = QStringLiteral("杭州市第%1中学教学楼及附属工程施工总承包").arg(i);
        const QString start = QDate(2009, 1, 1).addDays(i).toString(Qt::ISODate);
        names << name;
        dates << start;
        f.insert("R_RefList", letter(set, 2009000 + i, name, i % 2 ? "孙" : "赵", start));
    }
    // The exports go to a QTemporaryDir, which removes them when it is destroyed.
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("台帐.xlsx"), rtf = dir.filePath("台帐.rtf");
    ModalDriver d;
    withPrintWindow(d, set, [&](TFrmReferral *, TFrmPrint *w) {
        Report *r = w->Formats->report();
        QVERIFY(r->LoadFromFile(f.path("Report/介绍信登记台帐.fr3")));
        w->BuildReportVariables();
        QVERIFY2(r->ExportXlsx(xlsx), qPrintable(r->lastError()));
        QVERIFY2(r->ExportRtf(rtf), qPrintable(r->lastError()));
    });
    QVERIFY(QFile::exists(xlsx) && QFile::exists(rtf));

    XlsxRows sheet;
    QString error;
    QVERIFY2(ReadXlsx(xlsx, &sheet, &error), qPrintable(error));
    // texts collects every text cell. dateCells collects only the date cells formatted as
    // yyyy-mm-dd.
    QSet<QString> texts, dateCells;
    for (const auto &row : sheet)
        for (const SheetCell &c : row) {
            if (c.type == SheetCell::Text)
                texts << c.text;
            if (c.type == SheetCell::Date && c.numberFormat == u"yyyy-mm-dd")
                dateCells << c.text;
        }
    for (const QString &name : names)
        QVERIFY2(texts.contains(name), qPrintable(name));
    // QSet::contains with a set checks that every start date is among the date cells.
    QVERIFY(dateCells.contains(dates)); // each start date, as a date cell in the report's format
    // No text cell may look like an ISO date, which proves the dates were not written as text.
    for (const QString &t : texts)
        QVERIFY2(!QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(t).hasMatch(), qPrintable(t));

    // The script prints the orientation, paper size, fitToPage, fitToWidth (printed as 1 when it
    // is None), fitToHeight and the print title rows, separated by spaces.
    const QString setup = RunPython(
        QStringLiteral("import openpyxl,sys\n"
                       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                       "p=ws.page_setup\n"
                       "print(p.orientation,p.paperSize,ws.sheet_properties.pageSetUpPr."
                       "fitToPage,1 if p.fitToWidth is None else p.fitToWidth,p.fitToHeight,ws.print_title_rows)\n"),
        {xlsx}, &error);
    // Landscape A4, one page wide (1 is the file's default), the title and column header
    // rows printed on every page.
    QCOMPARE(setup.trimmed(), QString("landscape 9 True 1 0 $1:$2"));

    // The word processor's view: LibreOffice converts the document to text and to PDF.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed (scripts/deps.sh installs its headless writer)");
    QProcess lo;
    // --outdir must follow --convert-to.
    const QStringList common{"-env:UserInstallation=file://" + dir.filePath("lo"), "--headless"};
    lo.start("soffice", common + QStringList{"--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.path(), rtf});
    QVERIFY(lo.waitForFinished(180000) && lo.exitCode() == 0);
    lo.start("soffice", common + QStringList{"--convert-to", "pdf", "--outdir", dir.path(), rtf});
    QVERIFY(lo.waitForFinished(180000) && lo.exitCode() == 0);
    QFile txt(dir.filePath("台帐.txt"));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    // Splitting on runs of CR and LF turns each paragraph into one element. A name broken by a
    // line break would not match any element whole.
    const QStringList paragraphs = QString::fromUtf8(txt.readAll()).split(QRegularExpression("[\r\n]+"));
    for (const QString &name : names)
        QVERIFY2(paragraphs.contains(name), qPrintable(name)); // one paragraph, no break inside
    const QString printed = PdfText(dir.filePath("台帐.pdf"), true);
    QSet<QString> numbers;
    // The lookarounds accept 2009 followed by exactly three digits, not inside a longer number. A
    // number split across two lines would not match. There are 300 distinct numbers, 2009001 to
    // 2009300.
    auto it = QRegularExpression(QStringLiteral("(?<!\\d)2009\\d{3}(?!\\d)")).globalMatch(printed);
    while (it.hasNext())
        numbers << it.next().captured();
    QCOMPARE(numbers.size(), 300); // every letter number whole on its line
}
