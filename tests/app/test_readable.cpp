// Every window of the program, opened through its launcher, checked as a screen reader
// and a reader's eye meet it: each visible text exposed with the text drawn, nothing
// hidden exposed, and every row, button and label big enough for its text.
// Run twice by ctest: at 100 % and with QT_SCALE_FACTOR=2.
#include "TestSession.h"
#include "BidBuild.h"
#include "BidItem.h"
#include "Modal.h"
#include "BidRegister.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Fixture.h"
#include "AddRefItem.h"
#include "FrmClass.h"
#include "LetterWindows.h"
#include "Login.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "Modal.h"
#include "PubModule.h"
#include "Readability.h"
#include "RefItem.h"
#include "Referral.h"
#include "VerifyRef.h"
#include "Session.h"
#include "SetList.h"
#include "SheetRead.h"
#include "UserMg.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>
#include <QSet>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

namespace {
// Counts calls to TFrmLogin::endProgram once initTestCase has swapped it for a counter; windows()
// sets it to 0 before pressing Esc on a window and expects exactly 1 call when that window is the
// login.
int endProgramCalls = 0;

// The open window of class W, for commands that open its sub-windows.
template <class W> W *openWindow()
{
    // Returns the first top-level widget of class W; if none is open it throws, so a walk whose
    // earlier step left no window of W open stops there instead of calling into a null pointer.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w))
            return found;
    // Reached only when no top-level widget casts to W.
    throw std::runtime_error("the window to open a sub-window from is not open");
}

// The launchers by name. A path through them opens a window the way the program does:
// each later step runs inside the window the earlier one opened.
const QMap<QString, std::function<void()>> &launchers()
{
    using namespace FrmClass;
    // Built once on first use. A name ending in "(n)" runs the same launcher with a different
    // argument or command; everyLauncherIsWalked cuts a name at its "(" to match it against the
    // declared Show functions. The steps built on openWindow need the window of that class to be
    // open already, so they only work after an earlier step of the walk.
    static const QMap<QString, std::function<void()>> all = {
        {"ShowLogin", [] { ShowLogin(CurrentSession()); }},
        {"ShowAboutBox", ShowAboutBox},
        {"ShowRefChart", ShowRefChart},
        {"ShowEmpInfo(1)", [] { ShowEmpInfo(1); }},
        {"ShowEmpInfo(2)", [] { ShowEmpInfo(2); }},
        {"ShowEmpInfo(3)", [] { ShowEmpInfo(3); }},
        {"ShowEmpInfo(4)", [] { ShowEmpInfo(4); }},
        {"ShowEmpInfo(5)", [] { ShowEmpInfo(5); }},
        {"ShowEmpInfo(6)", [] { ShowEmpInfo(6); }},
        {"ShowUserMg", ShowUserMg},
        {"AddUser(1)", [] { openWindow<TFrmUserMg>()->dxBarAddClick(); }},
        {"AddUser(2)", [] { openWindow<TFrmUserMg>()->dxBarModifyClick(); }},
        {"ShowSetPass", [] { ShowSetPass(CurrentSession()); }},
        {"ShowPurview", ShowPurview},
        {"ShowChangeLog", [] { ShowChangeLog(CurrentSession()); }},
        {"ShowBakData", [] { ShowBakData(); }},
        {"ShowRefItem", [] { ShowRefItem(CurrentSession()); }},
        {"ShowReferral", [] { LetterWindows::ShowReferral(CurrentSession()); }},
        {"ShowBidItem(1)", [] { ShowBidItem(CurrentSession(), 1); }},
        {"ShowBidItem(2)", [] { ShowBidItem(CurrentSession(), 2); }},
        {"AddBidItem(1)", [] { openWindow<TFrmBidItem>()->dxBarAdd->trigger(); }},
        {"AddBidItem(2)", [] { openWindow<TFrmBidItem>()->dxBarReName->trigger(); }},
        {"BidRegister", [] { LaunchModal<TFrmBidRegister>(CurrentSession()); }},
        {"AddEditBReg(1)", [] { openWindow<TFrmBidRegister>()->dxBarAddRefClick(); }},
        {"AddEditBReg(2)", [] { openWindow<TFrmBidRegister>()->dxBarModifiyRefClick(); }},
        {"ShowBidAffirm", [] { ShowBidAffirm(); }},
        {"ShowBidTask", [] { ShowBidTask(); }},
        {"BidBuild", [] { LaunchModal<TFrmBidBuild>(CurrentSession()); }},
        {"AddEditBid(2)", [] { openWindow<TFrmBidBuild>()->dxBarModifiyRefClick(); }},
        {"BidFind", [] { openWindow<TFrmBidBuild>()->dxBarFindClick(); }},
        {"BidSUM", [] { openWindow<TFrmBidBuild>()->dxBarBidSumClick(); }},
        {"ShowBidChart", [] { ShowBidChart(); }},
        {"ShowBondLedger", [] { ShowBondLedger(CurrentSession()); }},
        {"ShowHitRate", [] { ShowHitRate(CurrentSession()); }},
        {"ShowReminders", [] { ShowReminders(CurrentSession()); }},
        {"ShowVerifyRef", [] { ShowVerifyRef(CurrentSession()); }},
        {"BidPrint", [] { openWindow<TFrmBidBuild>()->dxBarPrintClick(); }},
    };
    return all;
}

// The launchers a window runs itself, by name: each runs inside the window the earlier
// step opened, through that window's own command.
const QMap<QString, std::function<void(QDialog *)>> &childLaunchers()
{
    // Each entry gets the dialog the previous step opened and casts it without checking the
    // result, so a step here must directly follow a step that opens a window of that class.
    // windows() looks a step up here first and only then in launchers().
    static const QMap<QString, std::function<void(QDialog *)>> all = {
        {"ShowAddRefItem(1)", [](QDialog *d) { qobject_cast<TFrmRefItem *>(d)->dxBarAdd->trigger(); }},
        {"ShowAddRefItem(2)", [](QDialog *d) { qobject_cast<TFrmRefItem *>(d)->dxBarReName->trigger(); }},
        {"ShowCorpInfo", [](QDialog *d) { qobject_cast<TFrmAddRefItem *>(d)->BtnTy->click(); }},
        {"ShowAddEditRef(1)", [](QDialog *d) { qobject_cast<TFrmReferral *>(d)->dxBarAddRefClick(); }},
        {"ShowAddEditRef(2)", [](QDialog *d) { qobject_cast<TFrmReferral *>(d)->dxBarModifiyRefClick(); }},
        {"ShowFind", [](QDialog *d) { qobject_cast<TFrmReferral *>(d)->dxBarFindClick(); }},
        {"ShowPrint", [](QDialog *d) { qobject_cast<TFrmReferral *>(d)->dxBarPrintClick(); }},
        {"SignKeys", [](QDialog *d) { qobject_cast<TFrmVerifyRef *>(d)->BtnKeys->click(); }},
    };
    return all;
}

// Every window, with the road to it.
const QList<QStringList> &walks()
{
    // Each list is one walk. The first step must be a key of launchers(), which windows()
    // verifies. Later steps may come from either map. windows() checks only the window the last
    // step opens, so every window that should be checked needs a walk that ends on it.
    static const QList<QStringList> all = {
        {"ShowLogin"},
        {"ShowAboutBox"},
        {"ShowRefChart"},
        {"ShowEmpInfo(1)"},
        {"ShowEmpInfo(2)"},
        {"ShowEmpInfo(3)"},
        {"ShowEmpInfo(4)"},
        {"ShowEmpInfo(5)"},
        {"ShowEmpInfo(6)"},
        {"ShowUserMg"},
        {"ShowUserMg", "AddUser(1)"},
        {"ShowUserMg", "AddUser(2)"},
        {"ShowSetPass"},
        {"ShowPurview"},
        {"ShowChangeLog"},
        {"ShowBakData"},
        {"ShowRefItem"},
        {"ShowRefItem", "ShowAddRefItem(1)"},
        {"ShowRefItem", "ShowAddRefItem(2)"},
        {"ShowRefItem", "ShowAddRefItem(2)", "ShowCorpInfo"},
        {"ShowReferral"},
        {"ShowReferral", "ShowAddEditRef(1)"},
        {"ShowReferral", "ShowAddEditRef(2)"},
        {"ShowReferral", "ShowFind"},
        {"ShowReferral", "ShowPrint"},
        {"ShowBidItem(1)"},
        {"ShowBidItem(2)"},
        {"ShowBidItem(1)", "AddBidItem(1)"},
        {"ShowBidItem(1)", "AddBidItem(2)"},
        {"BidRegister"},
        {"BidRegister", "AddEditBReg(1)"},
        {"BidRegister", "AddEditBReg(2)"},
        {"ShowBidAffirm"},
        {"ShowBidTask"},
        {"BidBuild"},
        {"BidBuild", "AddEditBid(2)"},
        {"BidBuild", "BidFind"},
        {"BidBuild", "BidSUM"},
        {"BidBuild", "BidPrint"},
        {"ShowBidChart"},
        {"ShowBondLedger"},
        {"ShowHitRate"},
        {"ShowReminders"},
        {"ShowVerifyRef"},
        {"ShowVerifyRef", "SignKeys"},
    };
    return all;
}

// Removes the mnemonic marker: "&Save" becomes "Save", and "&&" becomes "&" because the second '&'
// is the captured character. A lone trailing '&' has nothing after it to capture and stays.
QString stripAmp(QString s)
{
    s.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return s;
}

// The text a label draws, as plain text.
QString drawnText(const QLabel *l)
{
    // HTML, or auto-format text that looks like HTML, is laid out by a QTextDocument and read back
    // as plain text, so "<b>名称</b>" gives "名称".
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()))) {
        QTextDocument doc;
        doc.setHtml(l->text());
        return doc.toPlainText();
    }
    // A QLabel treats '&' as a mnemonic only when it has a buddy, so only then is the marker
    // removed.
    return l->buddy() ? stripAmp(l->text()) : l->text();
}

// Accessible names may break lines with U+2028; turning them into '\n' lets such a name compare
// equal to drawn text that uses newlines. Only the accessible side goes through this.
QString plain(QString s) { return s.replace(QChar(0x2028), QLatin1Char('\n')); }

// Builds the name used in failure messages: the class name, then "#objectName" when there is one,
// then the quoted text for labels and buttons, for example QPushButton#BtnOK "确定".
QString describe(const QObject *o)
{
    QString d = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        d += QLatin1Char('#') + o->objectName();
    if (const auto *l = qobject_cast<const QLabel *>(o))
        d += QStringLiteral(" \"%1\"").arg(l->text());
    if (const auto *b = qobject_cast<const QAbstractButton *>(o))
        d += QStringLiteral(" \"%1\"").arg(b->text());
    return d;
}

// A widget's rectangle fits inside each of its ancestors up to the window (else part of
// it is cut away).
bool fitsInAncestors(const QWidget *w)
{
    // r starts as w's own rectangle. Each pass moves it into the parent's coordinates and tests it
    // against the parent's rectangle. Example: a 50x20 widget at (90,5) in a 120x30 parent becomes
    // (90,5,50,20); its right edge at 139 lies past the parent's 119, so the result is false.
    // Called on the window itself, the loop never runs and the result is true.
    const QWidget *top = w->window();
    QRect r(QPoint(0, 0), w->size());
    for (const QWidget *p = w; p != top; p = p->parentWidget()) {
        r.translate(p->pos());
        if (!QRect(QPoint(0, 0), p->parentWidget()->size()).contains(r))
            return false;
    }
    return true;
}

// The accessible tree as collected: objects for fast membership tests, nodes in depth-first order
// starting at the root.
struct Exposed {
    QSet<const QObject *> objects;
    QList<QAccessibleInterface *> nodes;
};

void collect(QAccessibleInterface *iface, Exposed &out, int depth = 0)
{
    // A null child is skipped. Recursion stops below depth 40 and once more than 20000 nodes are
    // held, which bounds the walk on a looping or huge tree. Nodes without an object still go into
    // nodes.
    if (!iface || depth > 40 || out.nodes.size() > 20000)
        return;
    out.nodes << iface;
    if (iface->object())
        out.objects.insert(iface->object());
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, depth + 1);
}

// Checks one window and collects every finding in problems rather than stopping at the first one.
// Each message is prefixed with the window's objectName.
class Checker {
public:
    explicit Checker(QWidget *window) : m_w(window) {}
    QStringList problems;

    // The window is shown and events are processed first, so isVisible(), geometry and the
    // accessible states are real when the checks read them. checkGrids and checkCombos open
    // pop-ups and close them again before the next check runs.
    void run()
    {
        m_w->show();
        QCoreApplication::processEvents();
        checkAccessible();
        checkGrids();
        checkSizes();
        checkCombos();
        checkKeyboard();
    }

private:
    void fail(const QString &what) { problems << m_w->objectName() + QStringLiteral(": ") + what; }

    // The root's name must equal the window title. Any widget that is not visible must carry the
    // invisible state in the tree.
    void checkAccessible()
    {
        Exposed ex;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(m_w);
        collect(root, ex);
        if (root->text(QAccessible::Name) != m_w->windowTitle())
            fail(QStringLiteral("window name \"%1\"").arg(root->text(QAccessible::Name)));
        for (QAccessibleInterface *n : std::as_const(ex.nodes)) {
            const auto *w = qobject_cast<const QWidget *>(n->object());
            if (w && !w->isVisible() && !n->state().invisible)
                fail(QStringLiteral("hidden %1 exposed as shown").arg(describe(w)));
        }
        // Each visible text widget is in the tree and reads what it draws.
        const auto reads = [&](QWidget *w, const QString &drawn) {
            if (!w->isVisible() || drawn.isEmpty())
                return;
            const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            if (!ex.objects.contains(w))
                fail(QStringLiteral("%1 not in the accessible tree").arg(describe(w)));
            else if (plain(name) != drawn)
                fail(QStringLiteral("%1 reads \"%2\"").arg(describe(w), name));
        };
        // A label with empty text passes an empty string, which reads() skips, so drawnText is
        // never asked to lay out nothing.
        for (QLabel *l : m_w->findChildren<QLabel *>())
            reads(l, l->text().isEmpty() ? QString() : drawnText(l));
        for (QAbstractButton *b : m_w->findChildren<QAbstractButton *>())
            reads(b, stripAmp(b->text()));
        for (QGroupBox *g : m_w->findChildren<QGroupBox *>())
            reads(g, stripAmp(g->title()));
        // A status bar is only required to be present in the tree; its text is not compared here.
        for (const QStatusBar *s : m_w->findChildren<QStatusBar *>())
            if (s->isVisible() && !ex.objects.contains(s))
                fail(QStringLiteral("status bar not in the accessible tree"));
    }

    // Captions here follow logical column order, matching the order the accessible table reports.
    // checkExport uses the header's visual order instead.
    void checkGrids()
    {
        for (DataGrid *g : m_w->findChildren<DataGrid *>()) {
            if (!g->isVisible())
                continue;
            QTableView *v = g->view();
            QStringList shownCaptions;
            QList<int> shown;
            for (int c = 0; c < g->columns().size(); ++c)
                if (!v->isColumnHidden(c)) {
                    shown << c;
                    shownCaptions << g->columns()[c].caption;
                }
            QAccessibleInterface *table = QAccessible::queryAccessibleInterface(v);
            QAccessibleTableInterface *ti = table->tableInterface();
            // A grid whose view exposes no table interface gets no footer, menu or export check
            // either.
            if (!ti) {
                fail(QStringLiteral("grid %1 is no table").arg(g->objectName()));
                continue;
            }
            QStringList headers;
            // The first columnCount children of the table are read as its header cells.
            for (int c = 0; c < ti->columnCount(); ++c)
                headers << table->child(c)->text(QAccessible::Name);
            if (headers != shownCaptions)
                fail(QStringLiteral("grid %1 headers %2").arg(g->objectName(), headers.join('|')));
            // One header row plus one accessible row per model row, each holding one child per
            // shown column. For example, 3 shown columns and 4 rows should give 15 children.
            if (table->childCount() != shown.size() * (v->model()->rowCount() + 1))
                fail(QStringLiteral("grid %1 exposes %2 children").arg(g->objectName()).arg(table->childCount()));
            // Only the first five rows are compared, which keeps large grids quick. A negative
            // dataRowAt marks a group row: only its first cell is compared, against groupTextAt. A
            // check-box column must read its caption.
            for (int r = 0; r < std::min(v->model()->rowCount(), 5); ++r) {
                const int dataRow = g->dataRowAt(r);
                for (int k = 0; k < shown.size(); ++k) {
                    const GridColumn &col = g->columns()[shown[k]];
                    QAccessibleInterface *cell = ti->cellAt(r, k);
                    const QString want = dataRow < 0 ? (k == 0 ? g->groupTextAt(r) : QString())
                                                     : (col.checkBox ? col.caption : g->cellText(dataRow, col.name));
                    if (!cell || ((dataRow >= 0 || k == 0) && cell->text(QAccessible::Name) != want))
                        fail(QStringLiteral("grid %1 cell %2,%3 reads \"%4\", shows \"%5\"")
                                 .arg(g->objectName())
                                 .arg(r)
                                 .arg(col.caption, cell ? cell->text(QAccessible::Name) : QStringLiteral("(none)"),
                                      want));
                }
            }
            checkFooter(g, shown);
            checkMenu(g);
            checkExport(g);
        }
    }

    // Every list but a picker of account sets goes out to a spreadsheet as it is shown:
    // read back by openpyxl and Python's csv, each cell equals its text in the grid, and
    // dates and decimal numbers arrive typed in the .xlsx.
    void checkExport(DataGrid *g)
    {
        // Collects the texts of the grid's pop-up menu items, if it has a menu.
        QStringList items;
        if (QMenu *menu = g->popupMenu())
            for (QAction *a : menu->actions())
                items << a->text();
        // Only a TSetList window may leave export out. offered == picker therefore flags both a
        // picker that offers export and a list that does not.
        const bool picker = qobject_cast<TSetList *>(m_w) != nullptr;
        const bool offered = items.contains(QStringLiteral("导出到Excel")) && items.contains(QStringLiteral("导出CSV"));
        if (offered == picker)
            fail(QStringLiteral("grid %1 export offered: %2").arg(g->objectName()).arg(offered));
        // Without openpyxl the export round trip cannot be read back, so it is skipped.
        if (!offered || !HaveOpenpyxl())
            return;
        QStringList captions;
        // want starts with one empty row, which the loop below fills with the header captions.
        QList<QStringList> want{{}};
        const QHeaderView *h = g->view()->horizontalHeader();
        QList<int> shown;
        // Walks the visual positions in order and maps each to its logical column, so the expected
        // columns come out in the order the user sees.
        for (int visual = 0; visual < g->columns().size(); ++visual)
            if (const int c = h->logicalIndex(visual); !g->view()->isColumnHidden(c)) {
                shown << c;
                want[0] << g->columns()[c].caption;
            }
        // Group rows (dataRowAt < 0) are left out of the expected export. A check-box cell is
        // expected as "√" when its value is nonzero and as empty otherwise.
        for (int vr = 0; vr < g->view()->model()->rowCount(); ++vr)
            if (const int r = g->dataRowAt(vr); r >= 0) {
                QStringList row;
                for (int c : shown) {
                    const GridColumn &col = g->columns()[c];
                    const QVariant v = g->model()->value(r, c);
                    row << (col.checkBox ? (v.toDouble() != 0 ? QStringLiteral("√") : QString())
                                         : g->cellText(r, col.name));
                }
                want << row;
            }
        QStringList footer;
        for (int c : shown)
            footer << g->footerText(g->columns()[c].name);
        // A footer row is expected only when the footer is shown and at least one of its texts is
        // not empty.
        if (g->footerVisible() && !footer.join(QString()).isEmpty())
            want << footer;

        // The temporary directory and both files are removed when dir goes out of scope. The first
        // step that fails stops the chain, and its error is reported.
        QTemporaryDir dir;
        QString error;
        const ExportTable table = g->exportTable();
        QList<QStringList> csv;
        XlsxRows xlsx;
        if (!GridExport::writeCsv(table, dir.filePath("a.csv"), &error)
            || !GridExport::writeXlsx(table, dir.filePath("a.xlsx"), &error)
            || !ReadCsv(dir.filePath("a.csv"), &csv, &error) || !ReadXlsx(dir.filePath("a.xlsx"), &xlsx, &error)) {
            fail(QStringLiteral("grid %1 export: %2").arg(g->objectName(), error));
            return;
        }
        // The whole sheet is compared, but only row 1, the first data row, goes into the message.
        if (csv != want)
            fail(QStringLiteral("grid %1 csv reads %2").arg(g->objectName(), csv.value(1).join('|')));
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        // Matches text with a fraction part, such as "1,250.50" or "-3.5". "12" does not match, so
        // a whole number may arrive as text or as a number.
        static const QRegularExpression decimal(QStringLiteral("^-?[\\d,]*\\.\\d+$"));
        if (xlsx.size() != want.size())
            fail(QStringLiteral("grid %1 xlsx has %2 rows").arg(g->objectName()).arg(xlsx.size()));
        for (int r = 0; r < std::min(xlsx.size(), want.size()); ++r)
            for (int c = 0; c < want[r].size(); ++c) {
                const SheetCell cell = xlsx[r].value(c);
                const QString &text = want[r][c];
                // An empty cell passes only for empty text. A cell of any other type starts as
                // passing and is then tested by its type.
                bool ok = cell.type == SheetCell::Empty ? text.isEmpty() : true;
                if (cell.type == SheetCell::Text || cell.type == SheetCell::Date)
                    ok = cell.text == text;
                if (cell.type == SheetCell::Number) {
                    // The number, within the rounding of its shown decimals.
                    const QString digits = QString(text).remove(QRegularExpression(QStringLiteral("[^-\\d.]")));
                    const int places = digits.contains('.') ? int(digits.size() - digits.indexOf('.') - 1) : 0;
                    ok = std::abs(cell.number - digits.toDouble()) <= 0.5 * std::pow(10.0, -places) + 1e-9;
                }
                // Row 0 holds the header captions and is not held to the typing rules.
                if (r > 0 && date.match(text).hasMatch() && cell.type != SheetCell::Date)
                    ok = false;
                if (r > 0 && decimal.match(text).hasMatch() && cell.type != SheetCell::Number)
                    ok = false;
                if (!ok)
                    fail(QStringLiteral("grid %1 xlsx cell %2,%3 \"%4\" reads \"%5\" (%6)")
                             .arg(g->objectName())
                             .arg(r)
                             .arg(c)
                             .arg(text, cell.type == SheetCell::Number ? QString::number(cell.number) : cell.text)
                             .arg(int(cell.type)));
            }
    }

    // Each shown column with a footer must read "caption 合计=text", for example "金额 合计=301.50". The
    // got side joins each footer child's name and value with '='. A shown footer in which no
    // column has a footer also fails, because want is empty.
    void checkFooter(DataGrid *g, const QList<int> &shown)
    {
        if (!g->footerVisible())
            return;
        QAccessibleInterface *footer = QAccessible::queryAccessibleInterface(g->footerWidget());
        QStringList want, got;
        for (int c : shown) {
            const GridColumn &col = g->columns()[c];
            if (col.footer != GridColumn::NoFooter)
                want << col.caption + QStringLiteral(" 合计=") + g->footerText(col.name);
        }
        for (int i = 0; i < footer->childCount(); ++i)
            got << footer->child(i)->text(QAccessible::Name) + QLatin1Char('=')
                    + footer->child(i)->text(QAccessible::Value);
        if (want.isEmpty() || got != want)
            fail(QStringLiteral("footer reads %1, shows %2").arg(got.join('|'), want.join('|')));
    }

    void checkMenu(DataGrid *g)
    {
        QMenu *menu = g->popupMenu();
        if (!menu)
            return;
        // Opens the menu at a point inside the grid and lets it appear before the tree is read
        // from the window's root.
        menu->popup(g->mapToGlobal(QPoint(20, 40)));
        QCoreApplication::processEvents();
        Exposed ex;
        collect(QAccessible::queryAccessibleInterface(m_w), ex);
        QAccessibleInterface *m = QAccessible::queryAccessibleInterface(menu);
        QStringList want, got;
        // Hidden actions and separators are left out of what the menu should read.
        for (QAction *a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                want << stripAmp(a->text());
        for (int i = 0; i < m->childCount(); ++i)
            if (m->child(i)->role() == QAccessible::MenuItem && !m->child(i)->state().invisible)
                got << m->child(i)->text(QAccessible::Name);
        if (!ex.objects.contains(menu) || m->role() != QAccessible::PopupMenu)
            fail(QStringLiteral("the open pop-up menu of %1 is not in the tree").arg(g->objectName()));
        if (got != want)
            fail(QStringLiteral("menu items read %1").arg(got.join('|')));
        // After hiding, the tree is collected again from the root; the menu must no longer appear
        // in it.
        menu->hide();
        QCoreApplication::processEvents();
        Exposed after;
        collect(QAccessible::queryAccessibleInterface(m_w), after);
        if (after.objects.contains(menu))
            fail(QStringLiteral("a closed pop-up menu stays in the tree"));
    }

    // A word-wrapped label must have room for the height its current width needs. Any other label
    // needs its size hint, plus, for single-line text that is not rich, room inside its contents
    // for the ink height of the text it draws.
    void checkSizes()
    {
        for (const QLabel *l : m_w->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            const QRect c = l->contentsRect();
            bool fits;
            if (l->wordWrap()) {
                fits = l->heightForWidth(l->width()) <= l->height();
            } else {
                const QSize need = l->sizeHint();
                fits = c.width() + l->contentsMargins().left() + l->contentsMargins().right() >= need.width()
                    && l->height() >= need.height();
                // Multi-line and rich labels get no ink-height check; sizeHint is their only
                // measure.
                if (!l->text().contains(QLatin1Char('\n')) && l->textFormat() != Qt::RichText)
                    fits = fits && c.height() >= Readability::inkHeight(l->font(), drawnText(l));
            }
            if (!fits || !fitsInAncestors(l))
                fail(QStringLiteral("%1 %2x%3 cuts its text").arg(describe(l)).arg(l->width()).arg(l->height()));
        }
        for (const QAbstractButton *b : m_w->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            const QFontMetrics fm(b->font());
            const QString text = stripAmp(b->text());
            // The default room is the widget's width. A push button's room is the contents
            // rectangle its style gives it, and an icon adds its width plus a 4 px gap to what the
            // text needs.
            int room = b->width();
            int need = fm.horizontalAdvance(text);
            if (const auto *p = qobject_cast<const QPushButton *>(b)) {
                QStyleOptionButton opt;
                opt.initFrom(p);
                opt.rect = p->rect();
                room = p->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, p).width();
                if (!p->icon().isNull())
                    need += p->iconSize().width() + 4;
            } else if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) {
                // For check boxes and radio buttons the size hint is used, so the indicator is
                // counted as well as the text.
                need = b->sizeHint().width();
            }
            if (room < need || b->height() < Readability::inkHeight(b->font(), text) || !fitsInAncestors(b))
                fail(QStringLiteral("%1 %2x%3 cuts its text (needs %4)")
                         .arg(describe(b))
                         .arg(b->width())
                         .arg(b->height())
                         .arg(need));
        }
        // Header views are skipped. Only the first 30 rows of column 0 are measured, each in its
        // own FontRole font when it has one.
        for (QAbstractItemView *v : m_w->findChildren<QAbstractItemView *>()) {
            if (!v->isVisible() || !v->model() || qobject_cast<QHeaderView *>(v))
                continue;
            for (int r = 0; r < std::min(v->model()->rowCount(), 30); ++r) {
                const QModelIndex i = v->model()->index(r, 0);
                const QVariant f = i.data(Qt::FontRole);
                const QFont font = f.isValid() ? f.value<QFont>() : v->font();
                // Adding "国" measures each row at the height of a CJK glyph, even when its own
                // text is empty or Latin-only.
                const int need = Readability::inkHeight(font, i.data().toString() + QStringLiteral("国"));
                if (v->visualRect(i).height() < need)
                    fail(QStringLiteral("%1 row %2 is %3 px, its text %4")
                             .arg(describe(v))
                             .arg(r)
                             .arg(v->visualRect(i).height())
                             .arg(need));
            }
        }
    }

    void checkCombos()
    {
        for (QComboBox *c : m_w->findChildren<QComboBox *>()) {
            if (!c->isVisible())
                continue;
            // The box must fit the ink height of its current text plus 4 px. A box with no items
            // is reported, but its pop-up is still opened.
            if (c->height() < Readability::inkHeight(c->font(), c->currentText() + QStringLiteral("国")) + 4)
                fail(QStringLiteral("%1 is %2 px high").arg(describe(c)).arg(c->height()));
            if (c->count() == 0)
                fail(QStringLiteral("%1 has no rows to measure").arg(describe(c)));
            c->showPopup();
            QCoreApplication::processEvents();
            QAbstractItemView *v = c->view();
            for (int r = 0; r < c->count(); ++r) {
                // Rows are measured in the pop-up view's font; FontRole is not consulted here.
                const QModelIndex i = c->model()->index(r, c->modelColumn());
                const int need = Readability::inkHeight(v->font(), c->itemText(r) + QStringLiteral("国"));
                if (v->visualRect(i).height() < need)
                    fail(QStringLiteral("%1 row \"%2\" is %3 px, its text %4")
                             .arg(describe(c), c->itemText(r))
                             .arg(v->visualRect(i).height())
                             .arg(need));
            }
            // The pop-up is closed before the next box, so only one is ever open.
            c->hidePopup();
            QCoreApplication::processEvents();
        }
    }

    // Tab reaches every visible, enabled control that takes input or runs a command, and
    // within one panel it goes in reading order: left to right, then down.
    void checkKeyboard()
    {
        // Follows nextInFocusChain from the window until it comes back to it. The 2000-step guard
        // ends a chain that never returns. Each visible, enabled widget that accepts Tab is kept
        // once, in the order reached.
        QSet<QWidget *> chain;
        QList<QWidget *> order;
        QWidget *w = m_w;
        for (int guard = 0; guard < 2000; ++guard) {
            w = w->nextInFocusChain();
            if (w == m_w)
                break;
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !chain.contains(w)) {
                chain.insert(w);
                order << w;
            }
        }
        // Only neighbours with the same parent are compared. b counts as on a's row when b's
        // vertical centre lies within a's top and bottom. On one row b must not start left of a;
        // otherwise b must not start above a. Example: a spans y 10–30 at x 100, b is centred at y
        // 20 at x 5, so Tab goes back.
        for (int i = 1; i < order.size(); ++i) {
            QWidget *a = order[i - 1], *b = order[i];
            if (a->parentWidget() != b->parentWidget())
                continue;
            const QRect ra = a->geometry(), rb = b->geometry();
            const bool sameRow = rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom();
            if (sameRow ? rb.left() < ra.left() : rb.top() < ra.top())
                fail(QStringLiteral("Tab goes back from %1 to %2").arg(describe(a), describe(b)));
        }
        for (QWidget *c : m_w->findChildren<QWidget *>()) {
            // Treats as controls only buttons, combo boxes, item views, line edits, spin boxes and
            // text edits. A widget with a focus proxy hands its focus on and is skipped.
            const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c)
                || qobject_cast<QAbstractItemView *>(c) || c->inherits("QLineEdit") || c->inherits("QAbstractSpinBox")
                || c->inherits("QTextEdit") || c->inherits("QPlainTextEdit");
            if (!control || !c->isVisible() || !c->isEnabled() || c->focusProxy())
                continue;
            if (qobject_cast<QHeaderView *>(c) || c->inherits("QTableCornerButton"))
                continue; // parts of a view, which takes the focus
            // A combo box's pop-up list belongs to the combo box, which takes the focus for it.
            if (qobject_cast<QAbstractItemView *>(c) && qobject_cast<QComboBox *>(c->parentWidget()))
                continue;
            if (c->inherits("QLineEdit") && qobject_cast<QComboBox *>(c->parentWidget()))
                continue; // the combo box takes the focus
            // A spin box's line edit is part of the spin box.
            if (c->inherits("QLineEdit") && c->parentWidget() && c->parentWidget()->inherits("QAbstractSpinBox"))
                continue;
            // Buttons inside a tab bar are parts of the bar.
            if (qobject_cast<QAbstractButton *>(c) && c->parentWidget() && c->parentWidget()->inherits("QTabBar"))
                continue;
            if (!chain.contains(c))
                fail(QStringLiteral("%1 cannot be reached with Tab").arg(describe(c)));
        }
    }

    QWidget *m_w;
};
} // namespace

class TestReadable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyLauncherIsWalked();
    void windows_data();
    void windows();
    void mainWindow();
    void titleStripContrast();
    void messageBoxIsRead();
};

// QtMessageHandler is a plain function pointer, so the lambda cannot capture anything; the
// previous handler is kept in a static for it to call. Only the offscreen plugin's "does not
// support" warnings are dropped.
void TestReadable::initTestCase()
{
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &c, const QString &m) {
        if (!m.startsWith(QStringLiteral("This plugin does not support"))) // offscreen windows
            previous(t, c, m);
    });
    // Keeps closing the last dialog from quitting the application in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Maps the fonts the windows ask for to fonts that can be installed, and fixes a 12 px
    // application font, so measurements are made against real CJK glyphs at a known size.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    Readability::install(*qApp);
    // Replaced with a counter so that Esc on the login window is counted instead of ending the
    // test run.
    TFrmLogin::endProgram = [] { ++endProgramCalls; };
}

// A launcher added later must be added to the walk too.
void TestReadable::everyLauncherIsWalked()
{
    // Reads the two launcher headers from the source tree and collects every step name, with its
    // "(n)" part cut off.
    QString text;
    for (const char *path : {"/src/app/FrmClass.h", "/src/letters/LetterWindows.h"}) {
        QFile header(QStringLiteral(KORVEL_SOURCE_DIR) + QLatin1String(path));
        QVERIFY(header.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(header.readAll());
    }
    QSet<QString> walked;
    for (const QStringList &w : walks())
        for (const QString &step : w)
            walked.insert(step.section(QLatin1Char('('), 0, 0));
    QStringList missing;
    // Matches lines such as "void ShowReferral(Session &s);" and captures the Show name. Only Show
    // functions are required to be walked; names like BidRegister or AddUser are not checked here.
    auto it = QRegularExpression(QStringLiteral("^\\w+\\s+(Show\\w+)\\s*\\("), QRegularExpression::MultilineOption)
                  .globalMatch(text);
    int declared = 0;
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        ++declared;
        if (!walked.contains(name))
            missing << name;
    }
    // Stops the test passing when the pattern matches almost nothing, for example after the header
    // layout changes.
    QVERIFY(declared >= 13); // at least the main window's commands
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not walked: ") + missing.join(QStringLiteral(", "))));
}

void TestReadable::windows_data()
{
    // One data row per walk, named by its steps, such as "ShowReferral > ShowFind".
    QTest::addColumn<QStringList>("path");
    for (const QStringList &w : walks())
        QTest::newRow(qPrintable(w.join(QStringLiteral(" > ")))) << w;
}

void TestReadable::windows()
{
    QFETCH(QStringList, path);
    Fixture f;
    // Seeds one letter set with a firm and two referrals, the second one voided, plus a name in
    // each staff table. A bid set with two bids follows, only the first one confirmed.
    const int set = int(f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"CorpName", "浙江建工"}}));
    f.insert("R_Corp",
             {{"ItemID", set}, {"CorpName", "浙江建工"}, {"CorpTel", "0571-1"}, {"RefCodeShort", "浙建介NO："}});
    for (int i = 1; i <= 2; ++i)
        f.insert("R_RefList",
                 {{"ItemID", set},
                  {"RefNumber", 2009000 + i},
                  {"ProjectName", QStringLiteral("第%1号工程").arg(i)},
                  {"BuildUnits", "建设局"},
                  {"DateStart", "2009-03-01"},
                  {"DateEnd", "2009-03-31"},
                  {"SignUpCost", 100.5 * i},
                  {"CountCost", 100.5 * i},
                  {"BlankOut", i == 2}});
    for (const char *t : {"E_Transactor", "E_Auditing", "E_XMJL", "E_ZGHS", "E_SWB", "E_JSB"})
        f.insert(QLatin1String(t), {{"Name", QStringLiteral("王小明")}});
    const int bidSet = int(f.insert("B_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"ItemName", "浙江建工投标"}}));
    // The bid date is taken from today, so it is always three days ahead whenever the test runs.
    const QString soon = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    for (int i = 1; i <= 2; ++i)
        f.insert("B_BidList",
                 {{"ItemID", bidSet},
                  {"GcCode", QStringLiteral("GC%1").arg(i)},
                  {"ProjectName", QStringLiteral("投标工程%1").arg(i)},
                  {"BuildUnits", "建设局"},
                  {"BidDate", soon},
                  {"BidAffirm", i == 1},
                  {"Transactor", "王小明"},
                  {"GcCost", 12.5 * i}});
    CurrentSession().letters.id = set;
    CurrentSession().letters.year = 2009;
    CurrentSession().letters.name = QStringLiteral("浙江建工");
    CurrentSession().bids.id = bidSet;
    CurrentSession().bids.year = 2009;
    CurrentSession().bids.name = QStringLiteral("浙江建工投标");
    CurrentSession().operatorName = QStringLiteral("admin");
    QStringList rights;
    // Grants the rights P1 to P23, one "Pn=1" per line separated by CRLF, so no window hides its
    // commands from the walk.
    for (int i = 1; i <= 23; ++i)
        rights << QStringLiteral("P%1=1").arg(i);
    CurrentSession().rights = Permissions::parse(rights.join(QStringLiteral("\r\n")));
    MessageRecorder rec;

    QStringList problems, opened;
    int step = 0;
    // Every modal window the launchers open arrives here. While more steps remain, the next step
    // runs inside this call, so the earlier windows stay open underneath. The window the last step
    // opens is the one checked.
    setModalHandler([&](QDialog *d) {
        d->show();
        QCoreApplication::processEvents();
        opened << d->objectName();
        if (++step < path.size()) {
            if (const auto child = childLaunchers().value(path[step]))
                child(d);
            else
                launchers().value(path[step])();
        } else {
            Checker c(d);
            c.run();
            problems << c.problems;
            // Esc does what the window's cancel button does: close it (the login's ends the program).
            if (auto *cancel = d->findChild<QPushButton *>(QStringLiteral("BtnCancel"));
                cancel && cancel->isVisible()) {
                // The login's cancel ends the program instead of closing it, so for the login,
                // success is exactly one endProgram call; any other window must be hidden after
                // Esc.
                endProgramCalls = 0;
                d->activateWindow();
                QTest::keyClick(d, Qt::Key_Escape);
                const bool done = qobject_cast<TFrmLogin *>(d) ? endProgramCalls == 1 : !d->isVisible();
                if (!done)
                    problems << d->objectName() + QStringLiteral(": Esc leaves it open");
            }
        }
        // Rejected is returned for every window, so each launcher sees its window as cancelled and
        // returns.
        return int(QDialog::Rejected);
    });
    QVERIFY(launchers().contains(path[0]));
    launchers().value(path[0])();
    setModalHandler({});
    // Each step must have opened exactly one modal window; a step that opened none leaves opened
    // short.
    QCOMPARE(opened.size(), path.size());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestReadable::mainWindow()
{
    Fixture f;
    MessageRecorder rec;
    // Logs in as admin through the real login window and hands back the login's own result, so the
    // main window starts with a session that is logged in.
    setModalHandler([](QDialog *d) {
        auto *login = qobject_cast<TFrmLogin *>(d);
        login->show();
        login->CBxUser->setCurrentIndex(login->CBxUser->findText(QStringLiteral("admin")));
        login->TxtPass->setText(QStringLiteral("admin"));
        login->BtnOK->click();
        return login->result();
    });
    Session session;
    auto *main = new TFrmMain(session);
    main->showMaximized();
    // Waits until the first status panel shows text, which marks the main window as filled in
    // before it is checked.
    QTRY_VERIFY(!main->StatusPanels[0]->text().isEmpty());
    setModalHandler({});
    Checker c(main);
    c.run();
    // Deleted before the verdict, because a failing QVERIFY2 returns from the function at once.
    delete main;
    QVERIFY2(c.problems.isEmpty(), qPrintable(c.problems.join(QLatin1Char('\n'))));
}

// WCAG contrast of the register title strip's text on its band.
void TestReadable::titleStripContrast()
{
    Fixture f;
    const int set = int(f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"CorpName", "浙江建工"}}));
    CurrentSession().letters.id = set;
    CurrentSession().letters.year = 2009;
    CurrentSession().letters.name = QStringLiteral("浙江建工");
    MessageRecorder rec;
    double ratio = 0;
    setModalHandler([&](QDialog *d) {
        d->show();
        auto *strip = d->findChild<QLabel *>(QStringLiteral("PanelItem"));
        const auto luminance = [](QColor c) {
            // Relative luminance of an sRGB colour: each channel is linearised with the 0.03928
            // threshold and then weighted.
            const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
        };
        // The colours as painted: a pixel of the band and the text colour.
        const QImage img = strip->grab().toImage();
        // The band colour is sampled as painted, from a pixel two columns from the right edge at
        // mid-height.
        const QColor band = img.pixelColor(img.width() - 2, img.height() / 2);
        const double a = luminance(strip->palette().color(QPalette::WindowText)), b = luminance(band);
        // Example: black text on a white band gives a = 0 and b = 1, so (1 + 0.05) / (0 + 0.05) =
        // 21. The test requires at least 4.5.
        ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        return int(QDialog::Rejected);
    });
    LetterWindows::ShowReferral(CurrentSession());
    setModalHandler({});
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}

// A message box as the program shows it (no recorder): its caption and text are read.
void TestReadable::messageBoxIsRead()
{
    QString name, text;
    std::function<void()> look = [&] {
        // The box runs its own event loop inside Messages::info, so timers still fire. Until the
        // box is the active modal widget, look re-arms itself every 10 ms.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, look);
            return;
        }
        Exposed ex;
        collect(QAccessible::queryAccessibleInterface(box), ex);
        name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
        // Joins every static text that is not marked invisible, so the message passes wherever in
        // the box's tree it sits.
        for (QAccessibleInterface *n : std::as_const(ex.nodes))
            if (n->role() == QAccessible::StaticText && !n->state().invisible)
                text += n->text(QAccessible::Name);
        // Accepting the box lets Messages::info return, so the assertions below run with name and
        // text filled in.
        box->accept();
    };
    QTimer::singleShot(0, look);
    Messages::info(QStringLiteral("备份成功！"));
    QCOMPARE(name, QStringLiteral("提示"));
    QVERIFY2(text.contains(QStringLiteral("备份成功！")), qPrintable(text));
}

QTEST_MAIN(TestReadable)
#include "test_readable.moc"
