// The data set model and the grid every list window uses.
#include "ADOClass.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "Fixture.h"
#include "GridAccessible.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "SheetRead.h"
#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QAccessible>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsDataSetRowByRow();
    void footerFollowsEveryChange();
    void footerFormatsEmptyAndZero();
    void cursorIsSharedBothWays();
    void cellTextUsesDisplayFormatAndHiddenColumns();
    void accessibleTableLeavesHiddenColumnsOut();
    void emptyTextShowsOnlyWithoutRows();
    void styleHookAndSelectedRowStyle();
    void checkBoxColumnWritesFieldAndPosts();
    void groupingShowsGroupRowsAndMapsBack();
    void doubleClickLeftButtonOnly();
    void popupMenuOnRows();
    void columnsFillWidthKeepRatios();
    void imageColumnAndCellHints();
    void gridOutlivesItsDataSet();
    void exportWritesShownColumnsTyped();
    void exportMenuOnEveryGrid();
};

namespace {
// Inserts one R_RefList row per cost, numbered from 1. Row i gets RefNumber 2009000+i and name
// 工程i, so {1.5, 3, 4.5} gives 2009001 to 2009003. Every row has ItemID 1, SignUpCost 1 and
// BlankOut 0, which the fee totals below rely on: three rows sum to 3.
void letters(Fixture &f, const QList<double> &costs)
{
    int i = 0;
    for (double c : costs) {
        ++i;
        f.insert("R_RefList",
                 {{"ItemID", 1},
                  {"RefNumber", 2009000 + i},
                  {"ProjectName", QStringLiteral("工程%1").arg(i)},
                  {"CountCost", c},
                  {"SignUpCost", 1},
                  {"BlankOut", 0}});
    }
}

// Builds the five columns most tests use, in model order: number, name, cost, fee, then BlankOut
// at model index 4, hidden. The number column counts rows and the two money columns sum theirs.
// The name column has no footer, so footerText on it is empty. As the tests show, the ####
// patterns drop a zero integer part and trailing zeros: 9 prints as "9元" and 0.3 as ".3元".
QVector<GridColumn> letterColumns()
{
    GridColumn num{"ColNumber", "RefNumber", "介绍信编号", 70, Qt::AlignCenter};
    num.footer = GridColumn::Count;
    num.footerFormat = "共：####条";
    GridColumn name{"ColName", "ProjectName", "工程名称", 150};
    GridColumn cost{"ColCount", "CountCost", "金额合计", 70};
    cost.footer = GridColumn::Sum;
    cost.footerFormat = "####.##元";
    GridColumn sign{"ColSign", "SignUpCost", "报名费用", 70};
    sign.footer = GridColumn::Sum;
    sign.footerFormat = "####.##元";
    GridColumn blank{"ColBlankOut", "BlankOut", "作废", 30};
    blank.visible = false;
    return {num, name, cost, sign, blank};
}

// Returns the full band of a view row across the viewport, in viewport coordinates, so it lines up
// with pixels of a grabbed viewport image.
QRect rowRect(DataGrid &g, int viewRow)
{
    QTableView *v = g.view();
    return QRect(0, v->rowViewportPosition(viewRow), v->viewport()->width(), v->rowHeight(viewRow));
}

// Clicks the centre of one cell. viewRow and col index the view's model, which under grouping is
// not numbered like the data set.
void clickCell(DataGrid &g, int viewRow, int col, Qt::MouseButton b = Qt::LeftButton)
{
    QTableView *v = g.view();
    const QRect r = v->visualRect(v->model()->index(viewRow, col));
    QTest::mouseClick(v->viewport(), b, {}, r.center());
}
} // namespace

void TestDataGrid::modelFollowsDataSetRowByRow()
{
    Fixture f;
    letters(f, {1.5, 3, 4.5});
    TADOClass q;
    DatasetModel m;
    m.setColumns(letterColumns());
    m.setDataSet(q.Query);
    // The tester checks the model's consistency after every signal it emits for the rest of the
    // test. A wrong range in an insert or removal fails there as well as in the explicit checks.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);

    // Opening the query is announced as one reset, not as a run of row inserts.
    q.OpenSQL("Select * From R_RefList Where ItemID=? order by RefNumber", {1});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.columnCount(), 5);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("工程1"));
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QString("金额合计"));
    QCOMPARE(m.data(m.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    // A plain column is neither editable nor checkable.
    QVERIFY(!(m.flags(m.index(0, 1)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));

    Dataset &d = *q.Query;
    // The appended row is reported as one insert, landing at index 3 after the three opened rows.
    d.Append();
    d.SetField("ProjectName", "新工程");
    d.SetField("ItemID", 1);
    d.Post();
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(m.data(m.index(3, 1)).toString(), QString("新工程"));

    // Editing row 1 reports dataChanged on that row only; the reset count stays at 1.
    d.MoveTo(1);
    d.Edit();
    d.SetField("ProjectName", "改名");
    d.Post();
    QCOMPARE(m.data(m.index(1, 1)).toString(), QString("改名"));
    QVERIFY(changes.size() >= 1);
    QCOMPARE(changes.last().at(0).toModelIndex().row(), 1);

    // Cancelling the append removes its pending row, which is the first of the two removals
    // counted below. After deleting row 0, the renamed row moves up to index 0.
    d.Append();
    d.Cancel();
    QCOMPARE(m.rowCount(), 4);
    d.MoveTo(0);
    d.Delete();
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString("改名"));
    QCOMPARE(removes.size(), 2);
    QCOMPARE(resets.size(), 1); // no reset for row changes

    // Reopening on a query with no matches resets again and leaves the model with no rows.
    q.OpenSQL("Select * From R_RefList Where ItemID=?", {99});
    QVERIFY(resets.size() >= 2);
    QCOMPARE(m.rowCount(), 0);
}

void TestDataGrid::footerFollowsEveryChange()
{
    Fixture f;
    letters(f, {1.5, 3, 4.5});
    MessageRecorder rec;
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    // The footer is shown here, but footerFormatsEmptyAndZero reads footerText without showing it,
    // so the totals do not depend on visibility.
    g.setFooterVisible(true);
    g.setDataSet(q.Query);
    q.OpenSQL("Select * From R_RefList Where ItemID=? order by RefNumber", {1});
    Dataset &d = *q.Query;
    // Reads the three summarised columns in one call. The opened rows give 3 rows, a cost sum of
    // 1.5 + 3 + 4.5 = 9, and a fee sum of 3 × 1 = 3.
    auto footer = [&] {
        return QStringList{g.footerText("ColNumber"), g.footerText("ColCount"), g.footerText("ColSign")};
    };
    QCOMPARE(footer(), (QStringList{"共：3条", "9元", "3元"}));
    QCOMPARE(g.footerText("ColName"), QString()); // no summary under that column

    // The pending row counts before Post: 9 + 10.25 = 19.25. Its SignUpCost is never set, so that
    // sum stays 3.
    d.Append();
    d.SetField("ItemID", 1);
    d.SetField("CountCost", "10.25");
    QCOMPARE(footer(), (QStringList{"共：4条", "19.25元", "3元"})); // the pending row counts
    d.Post();
    QCOMPARE(footer(), (QStringList{"共：4条", "19.25元", "3元"}));

    d.Append();
    d.SetField("CountCost", 100);
    d.Cancel();
    QCOMPARE(footer(), (QStringList{"共：4条", "19.25元", "3元"}));

    // Editing row 0 from 1.5 to 2.005 gives 19.25 − 1.5 + 2.005 = 19.755, shown rounded to two
    // places as 19.76. Cancel restores 19.25.
    d.MoveTo(0);
    d.Edit();
    d.SetField("CountCost", 2.005);
    QCOMPARE(g.footerText("ColCount"), QString("19.76元"));
    d.Cancel();
    QCOMPARE(g.footerText("ColCount"), QString("19.25元"));

    d.Edit();
    d.SetField("CountCost", "abc"); // refused: the row and the sum go back
    // A direct Post throws rather than showing a message, so the recorder still holds none at the
    // end.
    QVERIFY_THROWS_EXCEPTION(UserError, d.Post());
    QCOMPARE(g.footerText("ColCount"), QString("19.25元"));

    d.Edit();
    d.SetField("CountCost", QVariant()); // an empty value adds nothing
    d.Post();
    // Row 0's 1.5 drops out: 19.25 − 1.5 = 17.75.
    QCOMPARE(g.footerText("ColCount"), QString("17.75元"));

    // Deleting row 1 removes cost 3 and fee 1. That leaves 3 rows, 17.75 − 3 = 14.75, and 3 − 1 =
    // 2.
    d.MoveTo(1);
    d.Delete();
    QCOMPARE(footer(), (QStringList{"共：3条", "14.75元", "2元"}));

    // The running totals equal a fresh count over the same rows.
    DataGrid fresh;
    fresh.setColumns(letterColumns());
    fresh.setDataSet(q.Query);
    QCOMPARE(footer(),
             (QStringList{fresh.footerText("ColNumber"), fresh.footerText("ColCount"), fresh.footerText("ColSign")}));
    QVERIFY(rec.count() == 0);
}

void TestDataGrid::footerFormatsEmptyAndZero()
{
    Fixture f;
    // 0.1 + 0.2 is not exactly 0.3 in binary floating point, so ".3元" also shows the sum is
    // rounded to the format's two places.
    letters(f, {0.1, 0.2});
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    QCOMPARE(g.footerText("ColNumber"), QString("共：0条")); // not open yet
    q.OpenSQL("Select * From R_RefList");
    QCOMPARE(g.footerText("ColCount"), QString(".3元"));
    // Deletes one row at a time until the data set reports itself empty.
    while (!q.Query->IsEmpty())
        q.Query->Delete();
    // Under an empty list the count reads 0 and an empty sum leaves only its text.
    QCOMPARE(g.footerText("ColNumber"), QString("共：0条"));
    QCOMPARE(g.footerText("ColCount"), QString("元"));
}

void TestDataGrid::cursorIsSharedBothWays()
{
    Fixture f;
    letters(f, {1, 2, 3, 4});
    MessageRecorder rec;
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    g.resize(600, 300);
    g.show();
    // Clicks and key presses below need the window on screen, so the test waits until it is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    Dataset &d = *q.Query;
    QTableView *v = g.view();
    // Opening puts the cursor on the first row, and the view's current index follows it.
    QCOMPARE(v->currentIndex().row(), 0);

    // Moving the data set's cursor moves the view's current index and selects that row.
    d.MoveTo(2);
    QCOMPARE(v->currentIndex().row(), 2);
    QVERIFY(v->selectionModel()->isRowSelected(2, {}));
    // The row indicator marks the current row only.
    const QImage ind = v->verticalHeader()->viewport()->grab().toImage();
    // Counts pixels with grey below 80 inside a row's band of the header image, keeping 2 pixels
    // clear of each edge. More than 5 means an indicator is drawn on that row.
    auto dark = [&](int row) {
        int n = 0;
        const int top = v->rowViewportPosition(row);
        for (int y = top + 2; y < top + v->rowHeight(row) - 2; ++y)
            for (int x = 2; x < ind.width() - 2; ++x)
                n += qGray(ind.pixel(x, y)) < 80 ? 1 : 0;
        return n;
    };
    QVERIFY(dark(2) > 5);
    QCOMPARE(dark(1), 0);
    d.Last();
    QCOMPARE(v->currentIndex().row(), 3);

    // A mouse click, the Down arrow and Ctrl+Home in the view each move the data set's cursor.
    clickCell(g, 1, 1);
    QCOMPARE(d.currentRow(), 1);
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(d.currentRow(), 2);
    QTest::keyClick(v, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(d.currentRow(), 0);

    // The pending appended row is view row 4. After Cancel, the view follows wherever the data
    // set's cursor lands.
    d.Append();
    QCOMPARE(v->currentIndex().row(), 4);
    d.Cancel();
    QCOMPARE(v->currentIndex().row(), d.currentRow());

    // Deleting row 1 keeps the cursor at index 1, which now shows the next letter, 2009003.
    d.MoveTo(1);
    d.Delete();
    QCOMPARE(d.currentRow(), 1);
    QCOMPARE(v->currentIndex().row(), 1);
    QCOMPARE(g.cellText(1, "ColNumber"), QString("2009003"));

    // Moving in the grid posts a pending edit; a refused post keeps both where they were.
    d.Edit();
    // "x" is not a cost, so the Post triggered by the click fails. The grid shows one message with
    // the application caption instead of throwing. Neither the cursor nor the view moves to row 0.
    d.SetField("CountCost", "x");
    clickCell(g, 0, 1);
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.last().caption, QString("施工经营管理系统"));
    QCOMPARE(d.currentRow(), 1);
    QCOMPARE(v->currentIndex().row(), 1);

    // With no rows, the view has no valid current index.
    q.OpenSQL("Select * From R_RefList where ItemID=?", {5});
    QVERIFY(!v->currentIndex().isValid());
    QCOMPARE(g.rowCount(), 0);
}

void TestDataGrid::cellTextUsesDisplayFormatAndHiddenColumns()
{
    Fixture f;
    letters(f, {1234.5});
    TADOClass q;
    DataGrid g;
    auto cols = letterColumns();
    // Only this test's copy of the cost column gets a display format, so 1234.5 shows as
    // "1,234.50". Unformatted columns show the plain value, such as "1".
    cols[2].displayFormat = "#,##0.00";
    g.setColumns(cols);
    g.setDataSet(q.Query);
    q.OpenSQL("Select * From R_RefList");
    QCOMPARE(g.cellText(0, "ColCount"), QString("1,234.50"));
    QCOMPARE(g.cellText(0, "ColSign"), QString("1"));
    // A hidden column still yields cell text; only the view hides it.
    QCOMPARE(g.cellText(0, "ColBlankOut"), QString("0"));
    QVERIFY(g.view()->isColumnHidden(4));
    // The width from GridColumn becomes the header section size. Rows are 19 pixels unless
    // setRowHeight sets another height.
    QCOMPARE(g.view()->horizontalHeader()->sectionSize(1), 150);
    QCOMPARE(g.view()->rowHeight(0), 19);
    // A row past the end or an unknown column name gives an empty string.
    QCOMPARE(g.cellText(5, "ColName"), QString());
    QCOMPARE(g.cellText(0, "NoSuchColumn"), QString());
}

// The hidden column comes first, so a numbering over every column would name other cells.
void TestDataGrid::accessibleTableLeavesHiddenColumnsOut()
{
    Fixture f;
    letters(f, {10, 20.5});
    TADOClass q;
    DataGrid g;
    auto cols = letterColumns();
    // Puts the hidden BlankOut column at model index 0, so model and accessible column numbers
    // differ by one.
    cols.move(4, 0);
    g.setColumns(cols);
    g.setDataSet(q.Query);
    g.setFooterVisible(true);
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    g.resize(600, 200);
    g.show();

    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(g.view());
    QAccessibleTableInterface *t = table->tableInterface();
    QVERIFY(t);
    // Four visible columns. The children are one header row plus two data rows: 4 × 3.
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(table->childCount(), 4 * 3);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table->child(c)->text(QAccessible::Name);
    QCOMPARE(headers, (QStringList{"介绍信编号", "工程名称", "金额合计", "报名费用"}));
    // cellIndex takes a model column: column 3 is cost, and row 1's cost is 20.5. cellAt instead
    // takes accessible coordinates, so (1, 1) is the name column, which is model column 2.
    QCOMPARE(table->child(GridAccessible::cellIndex(&g, 1, 3))->text(QAccessible::Name), QString("20.5"));
    QCOMPARE(t->cellAt(1, 1)->text(QAccessible::Name), QString("工程2"));
    QCOMPARE(table->indexOfChild(t->cellAt(1, 1)), GridAccessible::cellIndex(&g, 1, 2));
    QCOMPARE(GridAccessible::cellIndex(&g, 0, 0), -1); // the hidden column has no cell
    // Accessible column 0 is the number column, the first visible one.
    QCOMPARE(t->cellAt(0, 0)->role(), QAccessible::Cell);
    QCOMPARE(t->cellAt(0, 0)->text(QAccessible::Name), QString("2009001"));

    // The footer has one child per summarised column. Its name is the caption plus 合计, and its
    // value is the footer text; with two rows the cost sum is 10 + 20.5 = 30.5.
    QAccessibleInterface *footer = QAccessible::queryAccessibleInterface(g.footerWidget());
    QStringList sums;
    for (int i = 0; i < footer->childCount(); ++i)
        sums << footer->child(i)->text(QAccessible::Name) + "=" + footer->child(i)->text(QAccessible::Value);
    QCOMPARE(sums, (QStringList{"介绍信编号 合计=共：2条", "金额合计 合计=30.5元", "报名费用 合计=2元"}));
    // Each footer child also offers a text interface over the same string.
    QAccessibleTextInterface *text = footer->child(1)->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QString("30.5元"));

    // A menu joins the grid's children only while it is open.
    QMenu menu;
    menu.addAction("新增介绍信(&A)");
    g.setPopupMenu(&menu);
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(&g);
    // Child count while the menu is closed, used as the baseline for the open menu.
    const int closed = grid->childCount();
    menu.popup(g.mapToGlobal(QPoint(10, 10)));
    QCOMPARE(grid->childCount(), closed + 1);
    QCOMPARE(grid->child(closed)->role(), QAccessible::PopupMenu);
    QCOMPARE(grid->child(closed)->child(0)->text(QAccessible::Name), QString("新增介绍信(A)"));
    menu.hide();
    QCOMPARE(grid->childCount(), closed);
    g.setPopupMenu(nullptr);
    menu.setParent(nullptr);
}

void TestDataGrid::emptyTextShowsOnlyWithoutRows()
{
    Fixture f;
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    g.resize(500, 200);
    q.OpenSQL("Select * From R_RefList");
    // With no rows and no empty text, this grab is the blank picture to compare against.
    const QImage blank = g.view()->viewport()->grab().toImage();
    g.setEmptyText("<当前无介绍信>");
    QCOMPARE(g.emptyText(), QString("<当前无介绍信>"));
    const QImage withText = g.view()->viewport()->grab().toImage();
    QVERIFY(blank != withText);

    // Adds a row and reopens. With rows present, clearing the empty text leaves the picture
    // unchanged, so the text is not drawn over rows.
    letters(f, {1});
    q.OpenSQL("Select * From R_RefList");
    const QImage rowsWithText = g.view()->viewport()->grab().toImage();
    g.setEmptyText(QString());
    QCOMPARE(g.view()->viewport()->grab().toImage(), rowsWithText);
}

void TestDataGrid::styleHookAndSelectedRowStyle()
{
    Fixture f;
    letters(f, {1, 2, 3});
    // Marks the second letter void, so only view row 1 should come out red and struck through.
    f.exec("UPDATE R_RefList SET BlankOut=1 WHERE RefNumber=2009002");
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    g.resize(600, 200);
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    // Looked up once. The hook receives data row numbers and reads the field through ValueAt
    // without moving the cursor.
    const int blankOut = q.Query->FieldIndex("BlankOut");
    QList<int> styled;
    // The hook may change the font and text colour; the last argument is left untouched here.
    g.setContentStyle([&](int row, QFont &font, QColor &text, QColor &) {
        styled << row;
        if (q.Query->ValueAt(row, blankOut).toInt() == 1) {
            text = Qt::red;
            font.setStrikeOut(true);
        }
    });
    const QImage img = g.view()->viewport()->grab().toImage();
    auto count = [&](int viewRow, auto pred) {
        int n = 0;
        const QRect r = rowRect(g, viewRow);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += pred(img.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Red means a strong red channel with weak green and blue, so antialiased edges of the red
    // text still count.
    auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    auto selected = [](QColor c) { return c == QColor(49, 106, 197); };
    QVERIFY(styled.contains(1));
    QVERIFY(count(1, red) > 20);
    QCOMPARE(count(2, red), 0);
    // Row 0 is current and the grid has no focus: the shared selection colour.
    QVERIFY(!g.view()->hasFocus());
    // More than five full row widths of the fixed selection colour means the current row is filled
    // across, not just behind its text.
    QVERIFY(count(0, selected) > rowRect(g, 0).width() * 5);
    QCOMPARE(count(1, selected), 0);
}

void TestDataGrid::checkBoxColumnWritesFieldAndPosts()
{
    Fixture f;
    for (int i = 1; i <= 3; ++i)
        f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", QString("G%1").arg(i)}, {"BidAffirm", 0}});
    TADOClass q;
    DataGrid g;
    GridColumn code{"ColCode", "GcCode", "工程编号"};
    GridColumn affirm{"ColAffirm", "BidAffirm", "是否投标"};
    affirm.checkBox = true;
    g.setColumns({code, affirm});
    g.setColumnsFillWidth(true);
    g.setDataSet(q.Query);
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    q.OpenSQL("Select * From B_BidList where BidAffirm=0 order by GcCode");
    Dataset &d = *q.Query;
    DatasetModel *m = g.model();
    // Only the column marked checkBox is user-checkable.
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsUserCheckable));

    // One click on the box moves the cursor to row 1, sets BidAffirm to 1 and posts at once. The
    // state is back to Browse, and the table already holds 1.
    clickCell(g, 1, 1);
    QCOMPARE(d.currentRow(), 1);
    QCOMPARE(d.state(), Dataset::State::Browse);
    QCOMPARE(d.AsInteger("BidAffirm"), 1);
    QCOMPARE(f.scalar("SELECT BidAffirm FROM B_BidList WHERE GcCode='G2'").toInt(), 1);
    QCOMPARE(m->data(m->index(1, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(g.rowCount(), 3); // a ticked row stays listed

    // Grabs the ticked cell so it can be compared with the picture after the second click.
    const QRect cell = g.view()->visualRect(m->index(1, 1));
    const QImage ticked = g.view()->viewport()->grab(cell).toImage();
    // A second click clears the box and posts 0.
    clickCell(g, 1, 1);
    QCOMPARE(f.scalar("SELECT BidAffirm FROM B_BidList WHERE GcCode='G2'").toInt(), 0);
    QVERIFY(g.view()->viewport()->grab(cell).toImage() != ticked); // the box shows its state
    clickCell(g, 0, 0);                                            // the other column is not a check box
    QCOMPARE(f.scalar("SELECT count(*) FROM B_BidList WHERE BidAffirm=1").toInt(), 0);

    // The view is given focus and row 2's check cell made current, and then Space toggles that box
    // as a click would.
    g.view()->setFocus();
    g.view()->setCurrentIndex(g.view()->model()->index(2, 1));
    QTest::keyClick(g.view(), Qt::Key_Space);
    QCOMPARE(f.scalar("SELECT BidAffirm FROM B_BidList WHERE GcCode='G3'").toInt(), 1);
}

void TestDataGrid::groupingShowsGroupRowsAndMapsBack()
{
    Fixture f;
    // Four dates out of order: G0 and G2 share the 20th, G1 is on the 15th and G3 on the 18th.
    const QStringList dates{"2026-12-20", "2026-12-15", "2026-12-20", "2026-12-18"};
    for (int i = 0; i < dates.size(); ++i)
        f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", QString("G%1").arg(i)}, {"BidDate", dates[i]}});
    TADOClass q;
    DataGrid g;
    GridColumn code{"ColCode", "GcCode", "工程编号"};
    GridColumn date{"ColDate", "BidDate", "开标日期"};
    // The grouping field's column may be hidden; groups come from the data set field named in
    // setGroupBy.
    date.visible = false;
    g.setColumns({code, date});
    g.setRowHeight(35);
    g.setGroupBy("BidDate");
    g.setDataSet(q.Query);
    g.resize(400, 400);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // This tester watches the view's own model, the grouped one, not the DatasetModel.
    QAbstractItemModelTester tester(g.view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    q.OpenSQL("Select * From B_BidList order by ID");
    Dataset &d = *q.Query;

    // Lists every view row: a group row (dataRowAt < 0) by its text, a data row by its code.
    auto layout = [&] {
        QStringList out;
        const int n = g.view()->model()->rowCount();
        for (int r = 0; r < n; ++r)
            out << (g.dataRowAt(r) < 0 ? g.groupTextAt(r) : g.cellText(g.dataRowAt(r), "ColCode"));
        return out;
    };
    // Groups come in ascending date order, each headed by "caption : value". Rows inside a group
    // keep data set order, so G0 (data row 0) comes before G2 (data row 2).
    QCOMPARE(layout(),
             (QStringList{"开标日期 : 2026-12-15", "G1", "开标日期 : 2026-12-18", "G3", "开标日期 : 2026-12-20", "G0",
                          "G2"}));
    QCOMPARE(g.rowCount(), 4);
    // A data row takes the set row height. A group row spans both columns, the hidden one
    // included, and cannot be selected.
    QCOMPARE(g.view()->rowHeight(1), 35);
    QCOMPARE(g.view()->columnSpan(0, 0), 2);
    QVERIFY(!(g.view()->model()->flags(g.view()->model()->index(0, 0)) & Qt::ItemIsSelectable));

    QCOMPARE(g.view()->currentIndex().row(), 5); // data row 0 sits under its group
    // View row 6 is G2, which is data row 2.
    clickCell(g, 6, 0);
    QCOMPARE(d.currentRow(), 2);
    clickCell(g, 0, 0); // a group row does not move the cursor
    QCOMPARE(d.currentRow(), 2);
    // Data row 1 is G1, shown at view row 1 under the 15th.
    d.MoveTo(1);
    QCOMPARE(g.view()->currentIndex().row(), 1);

    d.Edit(); // a new date moves the row to its group
    d.SetField("BidDate", "2026-12-25");
    d.Post();
    QCOMPARE(layout(),
             (QStringList{"开标日期 : 2026-12-18", "G3", "开标日期 : 2026-12-20", "G0", "G2", "开标日期 : 2026-12-25",
                          "G1"}));
    // G1 now comes last, at view row 6, and the 15th group vanishes with its only row.
    QCOMPARE(g.view()->currentIndex().row(), 6);
    // The new row G9 is data row 4. It joins the 18th after G3, at view row 2.
    d.Append();
    d.SetField("GcCode", "G9");
    d.SetField("BidDate", "2026-12-18");
    d.Post();
    QCOMPARE(layout().mid(0, 3), (QStringList{"开标日期 : 2026-12-18", "G3", "G9"}));
    QCOMPARE(g.dataRowAt(g.view()->currentIndex().row()), 4);
    // Deleting G0, data row 0, leaves the 20th with only G2.
    d.MoveTo(0);
    d.Delete();
    QCOMPARE(layout(),
             (QStringList{"开标日期 : 2026-12-18", "G3", "G9", "开标日期 : 2026-12-20", "G2", "开标日期 : 2026-12-25",
                          "G1"}));
}

void TestDataGrid::doubleClickLeftButtonOnly()
{
    Fixture f;
    letters(f, {1, 2});
    TADOClass q;
    DataGrid g;
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    g.resize(600, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    QSignalSpy clicks(&g, &DataGrid::cellClicked);
    QSignalSpy doubles(&g, &DataGrid::cellDoubleClicked);
    QTableView *v = g.view();
    const QPoint p = v->visualRect(v->model()->index(1, 1)).center();
    // A right-button double click emits no cellDoubleClicked.
    QTest::mouseDClick(v->viewport(), Qt::RightButton, {}, p);
    QCOMPARE(doubles.size(), 0);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, p);
    QCOMPARE(doubles.size(), 1);
    // Both signals carry the data row and the column name.
    QCOMPARE(doubles[0], (QVariantList{1, QString("ColName")}));
    QCOMPARE(q.Query->currentRow(), 1);
    clickCell(g, 0, 2);
    QCOMPARE(clicks.last(), (QVariantList{0, QString("ColCount")}));
}

void TestDataGrid::popupMenuOnRows()
{
    Fixture f;
    letters(f, {1, 2});
    TADOClass q;
    DataGrid g;
    QMenu menu;
    menu.addAction("新增(&N)");
    g.setColumns(letterColumns());
    g.setDataSet(q.Query);
    g.setPopupMenu(&menu);
    g.resize(600, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    QTableView *v = g.view();
    const QPoint p = v->visualRect(v->model()->index(1, 1)).center();
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, p); // the row under the mouse becomes current
    QCOMPARE(q.Query->currentRow(), 1);
    // The context-menu signal is emitted directly, and QTRY_VERIFY polls until the menu is
    // visible.
    emit v->customContextMenuRequested(p);
    QTRY_VERIFY(menu.isVisible());
    menu.close();
}

void TestDataGrid::columnsFillWidthKeepRatios()
{
    DataGrid g;
    GridColumn a{"A", "Year", "年度", 40};
    GridColumn b{"B", "CorpName", "公司名称", 150};
    g.setColumns({a, b});
    g.setColumnsFillWidth(true);
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const int room = g.view()->viewport()->width();
    QHeaderView *h = g.view()->horizontalHeader();
    QCOMPARE(h->sectionSize(0) + h->sectionSize(1), room);
    // The sizes keep the 40 : 150 ratio within rounding. For a 380-pixel viewport they would be 80
    // and 300, and 80 × 150 − 300 × 40 = 0. Since the sizes must add up to the width, each pixel
    // moved changes the difference by 190, so the bound of 300 allows about one pixel.
    QVERIFY(qAbs(h->sectionSize(0) * 150 - h->sectionSize(1) * 40) < 150 * 2);
}

void TestDataGrid::imageColumnAndCellHints()
{
    Fixture f;
    f.insert("B_BidList",
             {{"ItemID", 1},
              {"GcCode", "G1"},
              {"CountDown", 0},
              {"ProjectName", QString("一个名字很长很长很长很长很长很长的工程")}});
    f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", "G2"}, {"CountDown", 3}, {"ProjectName", "短"}});
    f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", "G3"}, {"CountDown", 12}, {"ProjectName", "短"}});
    TADOClass q;
    DataGrid g;
    GridColumn days{"cxGridTableBidTaskColDJS", "CountDown", "倒计时", 60, Qt::AlignRight | Qt::AlignVCenter};
    // Maps 0 to 标 and 1 to 7 to 天. Null, negative or over 7, as with 12 below, gives empty text.
    days.textOf = [](const QVariant &v) {
        const int n = v.toInt();
        return v.isNull() || n < 0 || n > 7 ? QString() : n == 0 ? QStringLiteral("标") : QStringLiteral("天");
    };
    // An icon only for values 0 to 7, so row 2's 12 gets none.
    days.iconOf = [](const QVariant &v) {
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        return v.toInt() >= 0 && v.toInt() <= 7 ? QIcon(pm) : QIcon();
    };
    GridColumn name{"ColName", "ProjectName", "工程名称", 60};
    g.setColumns({days, name});
    g.setCellHints(true);
    g.setDataSet(q.Query);
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    q.OpenSQL("Select * From B_BidList order by GcCode");
    QCOMPARE(g.cellText(0, "cxGridTableBidTaskColDJS"), QString("标"));
    QCOMPARE(g.cellText(1, "cxGridTableBidTaskColDJS"), QString("天"));
    QCOMPARE(g.cellText(2, "cxGridTableBidTaskColDJS"), QString());
    QAbstractItemModel *m = g.view()->model();
    QVERIFY(!m->data(m->index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(m->data(m->index(2, 0), Qt::DecorationRole).value<QIcon>().isNull());

    QTableView *v = g.view();
    // Sends a tooltip help event at the centre of the row's name cell, then returns the shown
    // tooltip, or empty if none appeared.
    auto hintAt = [&](int row) {
        const QPoint p = v->visualRect(m->index(row, 1)).center();
        QHelpEvent e(QEvent::ToolTip, p, v->viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(v->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hintAt(1), QString()); // fits: no hint
    // The 60-pixel column cuts the long name, so its full text becomes the hint.
    QCOMPARE(hintAt(0), QString("一个名字很长很长很长很长很长很长的工程"));
}

void TestDataGrid::gridOutlivesItsDataSet()
{
    Fixture f;
    letters(f, {1, 2});
    DataGrid g;
    g.setColumns(letterColumns());
    g.setFooterVisible(true);
    g.resize(400, 200);
    {
        TADOClass q; // a window frees its query wrapper before its widgets
        g.setDataSet(q.Query);
        q.OpenSQL("Select * From R_RefList");
        QCOMPARE(g.rowCount(), 2);
    }
    // Once the query wrapper is gone, the grid holds no data set, lists no rows, shows an empty
    // cost sum as "元", and still paints.
    QCOMPARE(g.dataSet(), nullptr);
    QCOMPARE(g.rowCount(), 0);
    QCOMPARE(g.footerText("ColCount"), QString("元"));
    QVERIFY(!g.grab().isNull());
}

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"

// The list as a spreadsheet reads it back: the columns shown in their order, their
// captions, each cell as shown (numbers and dates typed in the .xlsx) and the totals.
void TestDataGrid::exportWritesShownColumnsTyped()
{
    // Reading the .xlsx back needs python3-openpyxl; without it the test is skipped.
    if (!HaveOpenpyxl())
        QSKIP("python3-openpyxl is not installed (scripts/deps.sh installs it)");
    Fixture f;
    // Holds a comma, quotes and a line break in one value, so the CSV must quote it for ReadCsv to
    // read it back whole.
    const QString tricky = QStringLiteral("工程,\"甲\"\n第二行");
    f.insert("R_RefList",
             {{"ItemID", 1},
              {"RefNumber", 2009001},
              {"ProjectName", tricky},
              {"DateStart", "2009-03-01"},
              {"CountCost", 1234.5},
              {"SignUpCost", 1},
              {"BlankOut", 1}});
    // The second letter has no DateStart, giving an empty date cell in both files.
    f.insert("R_RefList",
             {{"ItemID", 1},
              {"RefNumber", 2009002},
              {"ProjectName", "乙"},
              {"CountCost", 0.25},
              {"SignUpCost", 2.5},
              {"BlankOut", 0}});
    TADOClass q;
    DataGrid g;
    QVector<GridColumn> cols = letterColumns();
    cols[2].displayFormat = "#,##0.00";
    // A date column goes in at model index 2, and a check-box BlankOut column at the end. The
    // hidden BlankOut column from letterColumns stays out of the export.
    cols.insert(2, GridColumn{"ColStart", "DateStart", "开工日期", 80});
    GridColumn blank{"ColBlank", "BlankOut", "作废", 30};
    blank.checkBox = true;
    cols << blank;
    g.setColumns(cols);
    g.setFooterVisible(true);
    g.setDataSet(q.Query);
    q.OpenSQL("Select * From R_RefList order by RefNumber");
    // Moves only the view's header section, so the export follows the shown order, name first, not
    // the model order.
    g.view()->horizontalHeader()->moveSection(1, 0); // the name shown first

    QTemporaryDir dir;
    MessageRecorder rec;
    ModalDriver driver;
    // Queues answers for the next two file dialogs in call order: the .xlsx name for
    // exportList(true), then the .csv name for exportList(false). name is captured by value
    // because each lambda runs after the loop.
    for (const char *name : {"列表.xlsx", "列表.csv"})
        driver.then<QFileDialog>([&, name](QFileDialog *d) {
            d->selectFile(dir.filePath(QString::fromUtf8(name)));
            return int(QDialog::Accepted);
        });
    QVERIFY(g.exportList(true));
    QCOMPARE(rec.last().text, QStringLiteral("已导出到“%1”。").arg(dir.filePath("列表.xlsx")));
    QVERIFY(g.exportList(false));

    const QStringList captions{"工程名称", "介绍信编号", "开工日期", "金额合计", "报名费用", "作废"};
    QList<QStringList> csv;
    QString error;
    QVERIFY2(ReadCsv(dir.filePath("列表.csv"), &csv, &error), qPrintable(error));
    // CSV cells hold the shown text: the display format is applied, and a checked box is "√" while
    // an unchecked one is empty. The totals row is empty under the name and check columns. It
    // holds 1234.5 + 0.25 = 1234.75 and 1 + 2.5 = 3.5.
    QCOMPARE(csv,
             (QList<QStringList>{captions,
                                 {tricky, "2009001", "2009-03-01", "1,234.50", "1", "√"},
                                 {"乙", "2009002", "", "0.25", "2.5", ""},
                                 {"", "共：2条", "", "1234.75元", "3.5元", ""}}));

    XlsxRows x;
    QVERIFY2(ReadXlsx(dir.filePath("列表.xlsx"), &x, &error), qPrintable(error));
    QCOMPARE(x.size(), 4);
    QStringList head;
    for (const SheetCell &c : x[0])
        head << c.text;
    QCOMPARE(head, captions);
    // A cell matches when its type agrees and its number is fuzzily equal (or its text equal). If
    // a format is given, the number format must agree too.
    const auto is = [](const SheetCell &c, SheetCell::Type type, const QVariant &v, const QString &format = {}) {
        const bool same = type == SheetCell::Number ? qFuzzyCompare(c.number, v.toDouble()) : c.text == v.toString();
        return c.type == type && same && (format.isEmpty() || c.numberFormat == format);
    };
    QVERIFY(is(x[1][0], SheetCell::Text, tricky));
    // Numbers are typed with a format from the display format or from the value's decimals:
    // 2009001 gets "0" and 2.5 gets "0.0". Dates become date cells.
    QVERIFY(is(x[1][1], SheetCell::Number, 2009001, "0"));
    QVERIFY(is(x[1][2], SheetCell::Date, "2009-03-01", "yyyy-mm-dd"));
    QVERIFY(is(x[1][3], SheetCell::Number, 1234.5, "#,##0.00"));
    QVERIFY(is(x[1][4], SheetCell::Number, 1, "0"));
    QVERIFY(is(x[1][5], SheetCell::Text, "√"));
    QVERIFY(is(x[2][2], SheetCell::Empty, ""));
    QVERIFY(is(x[2][4], SheetCell::Number, 2.5, "0.0"));
    // The count total stays text, while the sum total is a number with its unit kept in the number
    // format.
    QVERIFY(is(x[3][1], SheetCell::Text, "共：2条"));
    QVERIFY(is(x[3][3], SheetCell::Number, 1234.75, "0.00\"元\""));
    QVERIFY(is(x[3][4], SheetCell::Number, 3.5));

    // A file that cannot be written: the message names it and nothing is left behind.
    driver.then<QFileDialog>([&](QFileDialog *d) {
        // A path inside a directory that does not exist, so the write fails.
        d->selectFile(dir.filePath("无此目录/列表.xlsx"));
        return int(QDialog::Accepted);
    });
    QVERIFY(!g.exportList(true));
    QVERIFY2(rec.last().text.startsWith(QStringLiteral("导出“%1”失败").arg(dir.filePath("无此目录/列表.xlsx"))),
             qPrintable(rec.last().text));
    // Cancelling the file dialog writes nothing and says nothing.
    const int messages = rec.count();
    // Rejects whatever dialog opens next.
    driver.then([](QDialog *) { return int(QDialog::Rejected); });
    QVERIFY(!g.exportList(false));
    QCOMPARE(rec.count(), messages);
    // Only the two files from the first exports remain; the failed and cancelled exports left
    // none.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestDataGrid::exportMenuOnEveryGrid()
{
    DataGrid plain;
    // A grid with no menu of its own still has one, holding the two export actions.
    QVERIFY(plain.popupMenu());
    QStringList texts;
    for (QAction *a : plain.popupMenu()->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"导出到Excel", "导出CSV"}));

    // A window's own menu gets them at its end, once, and gives them back when replaced.
    QMenu menu;
    menu.addAction("新增(&N)");
    // Set twice to show that the separator and export actions are added only once.
    plain.setPopupMenu(&menu);
    plain.setPopupMenu(&menu);
    texts.clear();
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? "|" : a->text());
    QCOMPARE(texts, (QStringList{"新增(&N)", "|", "导出到Excel", "导出CSV"}));
    QCOMPARE(plain.popupMenu(), &menu);
    // Removing the menu takes back the separator and both export actions, leaving only the
    // window's own action.
    plain.setPopupMenu(nullptr);
    QCOMPARE(menu.actions().size(), 1);

    // A picker of account sets offers no export and, without a menu of its own, no menu.
    plain.setExportable(false);
    QCOMPARE(plain.popupMenu(), nullptr);
}
