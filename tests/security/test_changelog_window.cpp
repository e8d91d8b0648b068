// The "修改记录" window: one letter's history from the register's pop-up menu (old → new,
// printed), the filters of the whole log, and the right that guards it.
#include "ChangeLog.h"
#include "ChangeLogView.h"
#include "DataGrid.h"
#include "Fixture.h"
#include "LetterWindows.h"
#include "MessageRecorder.h"
#include "Modal.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "Referral.h"
#include "Report.h"
#include "Rights.h"
#include "TestSession.h"
#include "WindowTestKit.h"
#include <QAction>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace WindowTestKit;

class TestChangeLogWindow : public QObject {
    Q_OBJECT
private slots:
    void historyFromTheRegisterAndFilters()
    {
        Fixture f;
        // Both change tables are emptied so the grids count only the changes made below.
        f.exec("DELETE FROM C_ChangeRow");
        f.exec("DELETE FROM C_Change");
        login();
        ChangeLog::setOperator("张三");
        // The print step looks for this template in the fixture's Report folder.
        QVERIFY(QFile::copy(QStringLiteral(SHIPPED_DIR "/修改记录.fr3"), f.path("Report/修改记录.fr3")));
        // The inserts and the update below make four logged changes: the set, the letter inserted
        // and then modified, and the bid.
        const int set = int(f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"CorpName", "浙江建工"}}));
        CurrentSession().letters = {set, 2009, "浙江建工"};
        const qint64 letter = f.insert("R_RefList", {{"ItemID", set}, {"RefNumber", 2009001}, {"ProjectName", "甲"}});
        f.exec("UPDATE R_RefList SET ProjectName = '乙工程' WHERE ID = ?", {letter});
        f.insert("B_BidList", {{"ItemID", 1}, {"ProjectName", "别的"}});

        MessageRecorder rec;
        ModalDriver d;
        const QString pdf = f.path("history.pdf");
        // Each handler is registered inside the previous dialog's handler, so they fire in order:
        // register, change log, print preview.
        d.then<TFrmReferral>([&](TFrmReferral *reg) {
            reg->show();
            d.then<TFrmChangeLog>([&](TFrmChangeLog *w) {
                w->show();
                // An immediately called lambda returning void, so QCOMPARE can return early inside
                // a handler that has to return int.
                [&] {
                    // Only this letter's two changes are listed, with the update ahead of the
                    // insert. The set and the bid are left out.
                    QCOMPARE(column(w->GridChanges, "Op"), (QStringList{"修改", "新增"}));
                    QCOMPARE(column(w->GridChanges, "Columns").first(), QString("ProjectName: 甲 → 乙工程"));
                    QCOMPARE(column(w->GridChanges, "TableName").first(), QString("介绍信"));
                }();
                // The print preview handler exports the PDF before closing, so the printed text
                // can be checked afterwards.
                d.then([&](QDialog *) {
                    w->frxReport->ExportPdf(pdf);
                    return int(QDialog::Rejected);
                });
                w->BtnPrint->click();
                return int(QDialog::Rejected);
            });
            reg->dxBarHistoryPop->trigger();
            return int(QDialog::Rejected);
        });
        LetterWindows::ShowReferral(CurrentSession());
        QCOMPARE(d.pending(), 0);
        // Spaces are the layout's, not the text's.
        const QString printed = PdfText(pdf).remove(' ');
        for (const char *want : {"修改记录", "条件：介绍信1的修改记录", "ProjectName:甲→乙工程", "新增", "共2条"})
            QVERIFY2(printed.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + "\n" + printed));

        // The whole log: by kind of data, and by a text in any value.
        d.then<TFrmChangeLog>([&](TFrmChangeLog *w) {
            w->show();
            [&] {
                QCOMPARE(w->GridChanges->rowCount(), 4); // the set, the letter twice, the bid
                w->CBXKind->setCurrentText("投标项目");
                w->BtnQuery->click();
                QCOMPARE(column(w->GridChanges, "TableName"), QStringList{"投标项目"});
                // Index 0 clears the kind filter, so the text filter alone finds the one change
                // whose values contain 乙工程.
                w->CBXKind->setCurrentIndex(0);
                w->EdtText->setText("乙工程");
                w->BtnQuery->click();
                QCOMPARE(column(w->GridChanges, "Op"), QStringList{"修改"});
            }();
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmChangeLog>(CurrentSession());
        QCOMPARE(d.pending(), 0);

        // Without the right the menu command refuses and opens nothing.
        login(Permissions::text({Right::LetterView}));
        d.then<TFrmReferral>([&](TFrmReferral *reg) {
            reg->show();
            reg->dxBarHistoryPop->trigger();
            return int(QDialog::Rejected);
        });
        LetterWindows::ShowReferral(CurrentSession());
        QCOMPARE(d.pending(), 0);
        QCOMPARE(rec.last().text, refused());
    }
};

QTEST_MAIN(TestChangeLogWindow)
#include "test_changelog_window.moc"
