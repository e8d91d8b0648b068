/*
 * Lists bonds in a grid bound to ADOLedger's query, and the report is registered on the same
 * query, so printing reproduces what the grid shows. FormShow fills the set and handler choices,
 * runs the first query and may make one bond current. BtnQueryClick turns the filter widgets into
 * a LedgerFilter, reopens the query and enables printing only when rows came back. A double click
 * opens TFrmBondEdit on its own copy of the bond; on acceptance the ledger is read again and the
 * same bond made current. Report variables are answered from the widgets at print time.
 */
#include "BondLedger.h"
#include "ADOClass.h"
#include "BondEdit.h"
#include "Clock.h"
#include "CustomDialogs.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "Modal.h"
#include "OutcomeStore.h"
#include "PubModule.h"
#include "Report.h"
#include "ReportFormatList.h"
#include "Session.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QList<GridColumn> ledgerColumns()
{
    const QString view = QStringLiteral("cxGridTableLedger");
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    auto sum = [](GridColumn c) {
        c.footer = GridColumn::Sum;
        c.footerFormat = QStringLiteral("###.##");
        return c;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The state column's footer counts the rows, and each money column marked with sum totals its
    // values.
    GridColumn state = col("Status", u"状态", 60, Qt::AlignCenter);
    state.footer = GridColumn::Count;
    state.footerFormat = QStringLiteral("共：####笔");
    return {state,
            col("GcCode", u"工程编号", 70),
            col("ProjectName", u"工程名称", 160),
            col("Transactor", u"业务主办人", 70),
            col("BondKind", u"类别", 80),
            col("BondForm", u"形式", 60),
            sum(col("Amount", u"交纳金额(元)", 90, right)),
            col("PaidDate", u"交纳日期", 80),
            col("DueDate", u"退还期限", 80),
            col("RefundDate", u"退还日期", 80),
            sum(col("RefundAmount", u"退还金额(元)", 90, right)),
            sum(col("Outstanding", u"未退金额(元)", 90, right)),
            col("PaidTo", u"收取单位", 120)};
}

// BtnQueryClick casts an entry's index straight to LedgerFilter::Show, so this order has to follow
// that enum.
const QStringList &shows()
{
    static const QStringList list = {QStringLiteral("全部"), QStringLiteral("未退还"), QStringLiteral("逾期"),
                                     QStringLiteral("已退还")};
    return list;
}
} // namespace

QString TFrmBondLedger::templatePath() { return QStringLiteral("Report\\投标保证金台账.fr3"); }

TFrmBondLedger::TFrmBondLedger(Session &session, qint64 current, QWidget *parent)
    : QDialog(parent), frxReport(new Report(this)), m_session(session), m_current(current), ADOLedger(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBondLedger"), QStringLiteral("保证金台账"), 1100, 600);
    setSizeGripEnabled(true);
    CBXSet = new QComboBox(this);
    CBXSet->setObjectName(QStringLiteral("CBXSet"));
    CBXShow = new QComboBox(this);
    CBXShow->setObjectName(QStringLiteral("CBXShow"));
    CBXShow->addItems(shows());
    CBXPerson = FormUi::comboBox("CBXPerson", {}, this);
    ChkDates = new QCheckBox(QStringLiteral("按交纳日期"), this);
    ChkDates->setObjectName(QStringLiteral("ChkDates"));
    DateFrom = FormUi::datePicker("DateFrom", this);
    DateTo = FormUi::datePicker("DateTo", this);
    // The range runs from the first day of this year to today and is used only while ChkDates is
    // ticked.
    DateFrom->setDate(QDate(Clock::today().year(), 1, 1));
    DateTo->setDate(Clock::today());
    BtnQuery = FormUi::pushButton("BtnQuery", QStringLiteral("查询"), this);
    BtnPrint = FormUi::pushButton("BtnPrint", QStringLiteral("打印"), this);
    BtnClose = FormUi::pushButton("BtnClose", QStringLiteral("关闭"), this);

    GridLedger = FormUi::makeListGrid(this, QStringLiteral("GridLedger"), ledgerColumns(),
                                      QStringLiteral("<当前无保证金>"), ADOLedger->Query);

    auto *filters = new QGroupBox(QStringLiteral("查询条件"), this);
    filters->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(filters);
    FormUi::addField(g, 0, 0, QStringLiteral("帐套："), CBXSet);
    FormUi::addField(g, 0, 2, QStringLiteral("显示："), CBXShow);
    FormUi::addField(g, 0, 4, QStringLiteral("业务主办人："), CBXPerson);
    g->addWidget(ChkDates, 1, 0);
    FormUi::addField(g, 1, 2, QStringLiteral("从："), DateFrom);
    FormUi::addField(g, 1, 4, QStringLiteral("到："), DateTo);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnQuery, BtnPrint, BtnClose})
        buttons->addWidget(b);
    g->addLayout(buttons, 1, 6);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addWidget(GridLedger, 1);

    // The date pickers are usable only while dates filter the query; the direct call sets the
    // starting state.
    const auto follow = [this] {
        DateFrom->setEnabled(ChkDates->isChecked());
        DateTo->setEnabled(ChkDates->isChecked());
    };
    connect(ChkDates, &QCheckBox::toggled, this, follow);
    follow();

    // Because the report reads the grid's own query, a print contains the rows and order of the
    // last query.
    frxReport->RegisterDataSource(QStringLiteral("frxDBDatasetBond"), ADOLedger->Query);
    frxReport->setValueRequest([this](const QString &name) { return reportValue(name); });

    onSignal(BtnQuery, &QPushButton::clicked, this, [this] { BtnQueryClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    onSignal(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(GridLedger, &DataGrid::cellDoubleClicked, this,
            [this](int, const QString &) { ErrorHandler::guarded([this] { openCurrentBond(); }); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBondLedger::~TFrmBondLedger()
{
    // The grid and the report point into the ledger: they go first.
    delete GridLedger;
    delete frxReport;
    delete ADOLedger;
}

void TFrmBondLedger::FormShow()
{
    // The set open in the session first, when there is one.
    FillBidSetChoice(CBXSet, m_current != 0 ? 0 : m_session.bids.id);
    FillComboFromTable(CBXPerson, QStringLiteral("E_Transactor"), QStringLiteral("Name"));
    // The handler filter starts empty, so the first query is not narrowed by handler.
    CBXPerson->setCurrentText(QString());
    BtnQueryClick();
    // The locate comes after the query, since the query replaces the rows it would search.
    if (m_current != 0)
        ADOLedger->Query->Locate(QStringLiteral("ID"), m_current);
}

void TFrmBondLedger::BtnQueryClick()
{
    OutcomeStore::LedgerFilter f;
    f.setId = CBXSet->currentData().toLongLong();
    // An index of -1, no item chosen, becomes 0, the first entry.
    f.show = OutcomeStore::LedgerFilter::Show(std::clamp(CBXShow->currentIndex(), 0, 3));
    f.person = CBXPerson->currentText().trimmed();
    if (ChkDates->isChecked()) {
        // A reversed range stops before querying, so the rows of the previous query stay on
        // screen.
        if (DateTo->date() < DateFrom->date()) {
            Messages::info(QStringLiteral("错误：\r“到”的日期不能早于“从”的日期。"));
            return;
        }
        f.from = DateFrom->date();
        f.to = DateTo->date();
    }
    OutcomeStore::openLedger(*ADOLedger, f, Clock::today());
    // Printing needs at least one row; an empty or closed query disables it.
    BtnPrint->setEnabled(ADOLedger->Query->Active() && !ADOLedger->Query->IsEmpty());
}

void TFrmBondLedger::openCurrentBond()
{
    Dataset *q = ADOLedger->Query;
    // Nothing opens without rows or without the right to modify outcomes.
    if (!q->Active() || q->IsEmpty() || !CheckPurview(m_session, Right::BidOutcomeModify))
        return;
    // The editor works on a separate one-bond query, not on the ledger's, so the ledger's rows
    // stay untouched while the dialog is open; this local is freed on return.
    TADOClass bond;
    OutcomeStore::openBond(bond, q->AsInteger(QStringLiteral("ID")));
    if (!bond.Query->Active() || bond.Query->IsEmpty())
        return;
    // The key is read before the query is run again, because the requery moves the cursor; the
    // locate afterwards puts it back on the same bond.
    const QVariant at = q->AsInteger(QStringLiteral("ID"));
    if (LaunchModal<TFrmBondEdit>(m_session, bond.Query, q->AsInteger(QStringLiteral("BidID")), 2)
        == QDialog::Accepted) {
        BtnQueryClick();
        ADOLedger->Query->Locate(QStringLiteral("ID"), at);
    }
}

void TFrmBondLedger::BtnPrintClick()
{
    // The fixed template is loaded on each print, before its variables are checked.
    LoadFixedTemplate(frxReport, templatePath());
    // The designer lists the window's own variables.
    ReportVariables &vars = frxReport->Variables();
    const QString category = QStringLiteral(" 台账条件变量");
    // Adding only when the category is missing keeps repeated prints from listing the variables
    // twice.
    if (!vars.categories().contains(category)) {
        vars.AddCategory(category);
        for (const char16_t *name : {u"{帐套}", u"{条件}"})
            vars.AddVariable(category, QString::fromUtf16(name));
    }
    frxReport->ShowReport(this);
}

std::optional<QVariant> TFrmBondLedger::reportValue(const QString &name) const
{
    if (name == QStringLiteral("{帐套}"))
        return QVariant(CBXSet->currentText());
    if (name == QStringLiteral("{条件}")) {
        // With "未退还" shown, a handler chosen and dates ticked, this gives "未退还", then "业务主办人：" and
        // the name, then "交纳日期：" with both dates in ISO form, joined by two spaces.
        QStringList parts = {CBXShow->currentText()};
        if (!CBXPerson->currentText().trimmed().isEmpty())
            parts << QStringLiteral("业务主办人：") + CBXPerson->currentText().trimmed();
        if (ChkDates->isChecked())
            parts << QStringLiteral("交纳日期：%1 — %2")
                         .arg(DateFrom->date().toString(Qt::ISODate), DateTo->date().toString(Qt::ISODate));
        return QVariant(parts.join(QStringLiteral("  ")));
    }
    // Any other name gets no answer here.
    return std::nullopt;
}
