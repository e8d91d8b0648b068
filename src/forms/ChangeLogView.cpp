/*
 * Shows the change log in a grid fed by ChangeLog queries: either the whole log narrowed by the
 * filter controls, or one row's history when built with a table and key. kinds() maps each filter
 * kind to its tables, and kindOf maps a table back to a kind for display. The grid columns and the
 * report variables both turn the stored table name, operation letter and column text into readable
 * words through the same helpers. The first show fills the user list and runs the query. Printing
 * loads the fixed template and answers its computed variables through reportValue from the row the
 * report is printing.
 */
#include "ChangeLogView.h"
#include "ADOClass.h"
#include "ChangeLog.h"
#include "Clock.h"
#include "CustomDialogs.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "Report.h"
#include "ReportFormatList.h"
#include "Session.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString opText(const QVariant &op)
{
    const QString o = op.toString();
    return o == u"I" ? QStringLiteral("新增")
        : o == u"U"  ? QStringLiteral("修改")
        : o == u"D"  ? QStringLiteral("删除")
                     : o;
}

// The grid's columns in display order. TableName, Op and Columns get their shown text from textOf,
// using the same conversions reportValue uses for printing, and the time column's footer counts
// the rows.
QList<GridColumn> changeColumns()
{
    const QString view = QStringLiteral("cxGridTableChanges");
    auto col = [&view](const char *field, const char16_t *caption, int width) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width);
    };
    GridColumn at = col("At", u"时间", 130);
    at.footer = GridColumn::Count;
    at.footerFormat = QStringLiteral("共：####条");
    GridColumn kind = col("TableName", u"数据", 90);
    kind.textOf = [](const QVariant &v) { return TFrmChangeLog::kindOf(v.toString()); };
    GridColumn op = col("Op", u"操作", 50);
    op.textOf = opText;
    GridColumn columns = col("Columns", u"修改内容（原值 → 新值）", 520);
    columns.textOf = [](const QVariant &v) { return ChangeLog::describe(v.toString()); };
    return {at,     col("UserName", u"用户", 80), col("Host", u"计算机", 100), kind, col("RowKey", u"编号", 60), op,
            columns};
}
} // namespace

const QList<std::pair<QString, QStringList>> &TFrmChangeLog::kinds()
{
    // Entries are in combo-box order: the constructor fills CBXKind from this list and
    // BtnQueryClick indexes it by CBXKind's current index, so reordering affects both together.
    // The first entry carries no tables.
    static const QList<std::pair<QString, QStringList>> list = {
        {QStringLiteral("全部"), {}},
        {QStringLiteral("介绍信"), {QStringLiteral("R_RefList")}},
        {QStringLiteral("介绍信帐套与单位"), {QStringLiteral("R_Item"), QStringLiteral("R_Corp")}},
        {QStringLiteral("投标项目"), {QStringLiteral("B_BidList")}},
        {QStringLiteral("投标帐套"), {QStringLiteral("B_Item")}},
        {QStringLiteral("投标结果与保证金"), {QStringLiteral("B_Outcome"), QStringLiteral("B_Bond")}},
        {QStringLiteral("人员"),
         {QStringLiteral("E_Transactor"), QStringLiteral("E_Auditing"), QStringLiteral("E_XMJL"),
          QStringLiteral("E_ZGHS"), QStringLiteral("E_SWB"), QStringLiteral("E_JSB")}},
        {QStringLiteral("用户与权限"), {QStringLiteral("I_SysUser")}},
        {QStringLiteral("报表格式"), {QStringLiteral("R_Report"), QStringLiteral("B_Report")}},
        {QStringLiteral("修改记录"), {QStringLiteral("C_Change")}},
    };
    return list;
}

// Linear search that returns the first kind listing the table. A table in no kind comes back
// unchanged, so it shows under its raw name.
QString TFrmChangeLog::kindOf(const QString &table)
{
    for (const auto &[name, tables] : kinds())
        if (tables.contains(table))
            return name;
    return table;
}

// Relative to the program folder, in the same backslash form as stored report paths.
QString TFrmChangeLog::templatePath() { return QStringLiteral("Report\\修改记录.fr3"); }

TFrmChangeLog::TFrmChangeLog(Session &session, const QString &table, const QString &key, QWidget *parent)
    : QDialog(parent), frxReport(new Report(this)), m_session(session), m_table(table), m_key(key),
      ADOChanges(new TADOClass)
{
    // In row mode the title adds the kind and key, e.g. "修改记录 — 介绍信 12".
    FormUi::setupDialog(this, QStringLiteral("FrmChangeLog"),
                        table.isEmpty() ? QStringLiteral("修改记录")
                                        : QStringLiteral("修改记录 — %1 %2").arg(kindOf(table), key),
                        1100, 600);
    setSizeGripEnabled(true);
    QStringList kindNames;
    for (const auto &k : kinds())
        kindNames << k.first;
    CBXKind = FormUi::comboBox("CBXKind", kindNames, this);
    // Fixed to the list so currentIndex always matches an entry of kinds().
    CBXKind->setEditable(false); // a kind from the list only
    CBXUser = FormUi::comboBox("CBXUser", {}, this);
    // Editable so the user can type a name that is not in I_SysUser.
    CBXUser->setEditable(true);
    EdtText = FormUi::lineEdit("EdtText", this); // the first row's last field, before the dates in Tab order
    ChkDates = new QCheckBox(QStringLiteral("按日期"), this);
    ChkDates->setObjectName(QStringLiteral("ChkDates"));
    DateFrom = FormUi::datePicker("DateFrom", this);
    DateTo = FormUi::datePicker("DateTo", this);
    // Both dates start at today but stay disabled until ChkDates is ticked.
    DateFrom->setDate(Clock::today());
    DateTo->setDate(Clock::today());
    BtnQuery = FormUi::pushButton("BtnQuery", QStringLiteral("查询"), this);
    BtnPrint = FormUi::pushButton("BtnPrint", QStringLiteral("打印"), this);
    BtnClose = FormUi::pushButton("BtnClose", QStringLiteral("关闭"), this);
    GridChanges = FormUi::makeListGrid(this, QStringLiteral("GridChanges"), changeColumns(),
                                       QStringLiteral("<当前无修改记录>"), ADOChanges->Query);

    auto *filters = new QGroupBox(QStringLiteral("查询条件"), this);
    filters->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(filters);
    FormUi::addField(g, 0, 0, QStringLiteral("数据："), CBXKind);
    FormUi::addField(g, 0, 2, QStringLiteral("用户："), CBXUser);
    FormUi::addField(g, 0, 4, QStringLiteral("包含："), EdtText);
    g->addWidget(ChkDates, 1, 0);
    FormUi::addField(g, 1, 2, QStringLiteral("从："), DateFrom);
    FormUi::addField(g, 1, 4, QStringLiteral("到："), DateTo);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnQuery, BtnPrint, BtnClose})
        buttons->addWidget(b);
    g->addLayout(buttons, 1, 6);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addWidget(GridChanges, 1);
    // One row's history needs no filters.
    filters->setVisible(table.isEmpty());
    if (!table.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(BtnPrint);
        row->addWidget(BtnClose);
        layout->addLayout(row);
    }

    // Called once right away so the date pickers start disabled, matching the unticked check box.
    const auto follow = [this] {
        DateFrom->setEnabled(ChkDates->isChecked());
        DateTo->setEnabled(ChkDates->isChecked());
    };
    connect(ChkDates, &QCheckBox::toggled, this, follow);
    follow();

    // The report reads the grid's own query, so it prints whatever the last query returned.
    // Computed variables come from reportValue.
    frxReport->RegisterDataSource(QStringLiteral("frxDBDatasetChange"), ADOChanges->Query);
    frxReport->setValueRequest([this](const QString &name) { return reportValue(name); });

    onSignal(BtnQuery, &QPushButton::clicked, this, [this] { BtnQueryClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    onSignal(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    // The query runs on first show, after the window is built, not inside the constructor.
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmChangeLog::~TFrmChangeLog()
{
    // The grid and the report point into the list: they go first.
    delete GridChanges;
    delete frxReport;
    delete ADOChanges;
}

void TFrmChangeLog::FormShow()
{
    if (m_table.isEmpty()) {
        // Only in whole-log mode. Clearing the text after filling keeps the first query free of a
        // user filter.
        FillComboFromTable(CBXUser, QStringLiteral("I_SysUser"), QStringLiteral("Name"));
        CBXUser->setCurrentText(QString());
    }
    BtnQueryClick();
}

void TFrmChangeLog::BtnQueryClick()
{
    // Row mode ignores every filter control.
    if (!m_table.isEmpty()) {
        ChangeLog::openHistory(*ADOChanges, m_table, m_key);
    } else {
        ChangeLog::Filter f;
        // QList::value gives an empty pair for an index out of range, so no kind selected means no
        // tables.
        f.tables = kinds().value(CBXKind->currentIndex()).second;
        f.user = CBXUser->currentText().trimmed();
        f.text = EdtText->text().trimmed();
        if (ChkDates->isChecked()) {
            // Equal dates are allowed and select one day. A reversed range shows a message and
            // returns without querying, so the grid keeps its earlier rows.
            if (DateTo->date() < DateFrom->date()) {
                Messages::info(QStringLiteral("错误：\r“到”的日期不能早于“从”的日期。"));
                return;
            }
            f.from = DateFrom->date().toString(Qt::ISODate);
            f.to = DateTo->date().toString(Qt::ISODate);
        }
        ChangeLog::open(*ADOChanges, f);
    }
    // Printing is enabled only while the query is open and has rows, and this is rechecked after
    // every query.
    BtnPrint->setEnabled(ADOChanges->Query->Active() && !ADOChanges->Query->IsEmpty());
}

void TFrmChangeLog::BtnPrintClick()
{
    // The template is reloaded on each print. The variable category is added only when the loaded
    // template lacks it, so its four names are declared at most once per load.
    LoadFixedTemplate(frxReport, templatePath());
    ReportVariables &vars = frxReport->Variables();
    const QString category = QStringLiteral(" 修改记录变量");
    if (!vars.categories().contains(category)) {
        vars.AddCategory(category);
        for (const char16_t *name : {u"{条件}", u"{数据}", u"{操作}", u"{修改内容}"})
            vars.AddVariable(category, QString::fromUtf16(name));
    }
    frxReport->ShowReport(this);
}

// Per-row names read the query's current row. {条件} describes the filters, and any other name gives
// nullopt.
std::optional<QVariant> TFrmChangeLog::reportValue(const QString &name) const
{
    // The per-row values read the row the report prints.
    const Dataset *q = ADOChanges->Query;
    if (name == QStringLiteral("{修改内容}"))
        return QVariant(ChangeLog::describe(q->AsString(QStringLiteral("Columns"))));
    if (name == QStringLiteral("{数据}"))
        return QVariant(kindOf(q->AsString(QStringLiteral("TableName"))));
    if (name == QStringLiteral("{操作}"))
        return QVariant(opText(q->Value(QStringLiteral("Op"))));
    if (name == QStringLiteral("{条件}")) {
        // In row mode the condition is "<kind> <key> 的修改记录".
        if (!m_table.isEmpty())
            return QVariant(QStringLiteral("%1 %2 的修改记录").arg(kindOf(m_table), m_key));
        // The kind is always listed. User, text and dates appear only when set, read from the
        // controls as they are now, joined by two spaces, e.g. "数据：全部  包含：abc".
        QStringList parts = {QStringLiteral("数据：") + CBXKind->currentText()};
        if (!CBXUser->currentText().trimmed().isEmpty())
            parts << QStringLiteral("用户：") + CBXUser->currentText().trimmed();
        if (!EdtText->text().trimmed().isEmpty())
            parts << QStringLiteral("包含：") + EdtText->text().trimmed();
        if (ChkDates->isChecked())
            parts << QStringLiteral("日期：%1 — %2")
                         .arg(DateFrom->date().toString(Qt::ISODate), DateTo->date().toString(Qt::ISODate));
        return QVariant(parts.join(QStringLiteral("  ")));
    }
    return std::nullopt;
}
