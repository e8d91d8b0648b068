/*
 * Counts bids per group (handler, compiler, project kind or builder) for one set and range of
 * opening dates. The grid and the printed report read the same query in ADOHit, while the chart is
 * rebuilt from it after each query. BtnQueryClick checks the range, reopens the query for the
 * chosen group, then walks the rows to add one bar each and rewinds. Printing loads a fixed
 * template whose variables are answered from the filter widgets. The chart button shows the chart
 * in its own preview.
 */
#include "HitRate.h"
#include "CustomDialogs.h"
#include "ADOClass.h"
#include "ChartParts.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "Modal.h"
#include "OutcomeStore.h"
#include "Report.h"
#include "ReportFormatList.h"
#include "Session.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
QList<GridColumn> hitColumns()
{
    const QString view = QStringLiteral("cxGridTableHit");
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Every numeric column is right-aligned; a footer format turns on a sum footer, and a null one
    // leaves the column without a footer.
    auto col = [&](const char *field, const char16_t *caption, int width, const char *footer = nullptr) {
        GridColumn c = FormUi::column(view, field, QString::fromUtf16(caption), width, right);
        if (footer) {
            c.footer = GridColumn::Sum;
            c.footerFormat = QLatin1String(footer);
        }
        return c;
    };
    GridColumn group = FormUi::column(view, "GroupName", QStringLiteral("分组"), 140);
    // The rate gets no footer, since a sum of per-group percentages has no meaning.
    GridColumn rate = col("HitRate", u"中标率(%)", 70);
    // One decimal, the same format the chart uses for its values.
    rate.displayFormat = QStringLiteral("0.0");
    return {group,
            col("Bid", u"投标数", 60, "####"),
            col("Decided", u"已定数", 60, "####"),
            col("Won", u"中标数", 60, "####"),
            rate,
            col("ValueBid", u"投标金额(万元)", 100, "###.###"),
            col("WonOurPrice", u"我方中标报价(万元)", 120, "###.###"),
            col("WonWinPrice", u"中标价合计(万元)", 120, "###.###"),
            col("BondsOut", u"未退保证金(元)", 110, "###.##")};
}
} // namespace

QString TFrmHitRate::templatePath() { return QStringLiteral("Report\\投标结果统计表.fr3"); }

// The index of a caption is also the index into OutcomeStore::hitRateGroups() in BtnQueryClick, so
// both lists must keep the same order.
const QStringList &TFrmHitRate::groupCaptions()
{
    static const QStringList captions = {QStringLiteral("业务主办人"), QStringLiteral("商务标编制人"),
                                         QStringLiteral("技术标编制人"), QStringLiteral("工程类别"),
                                         QStringLiteral("建设单位")};
    return captions;
}

TFrmHitRate::TFrmHitRate(Session &session, QWidget *parent)
    : QDialog(parent), frxReport(new Report(this)), m_session(session), ADOHit(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmHitRate"), QStringLiteral("中标率分析"), 1000, 640);
    setSizeGripEnabled(true);
    CBXSet = new QComboBox(this);
    CBXSet->setObjectName(QStringLiteral("CBXSet"));
    CBXGroup = new QComboBox(this);
    CBXGroup->setObjectName(QStringLiteral("CBXGroup"));
    CBXGroup->addItems(groupCaptions());
    DateFrom = FormUi::datePicker("DateFrom", this);
    DateTo = FormUi::datePicker("DateTo", this);
    DateFrom->setDate(QDate(Clock::today().year(), 1, 1));
    // The range defaults to the whole current year.
    DateTo->setDate(QDate(Clock::today().year(), 12, 31));
    BtnQuery = FormUi::pushButton("BtnQuery", QStringLiteral("统计"), this);
    BtnPrint = FormUi::pushButton("BtnPrint", QStringLiteral("打印"), this);
    BtnChart = FormUi::pushButton("BtnChart", QStringLiteral("打印图表"), this);
    BtnClose = FormUi::pushButton("BtnClose", QStringLiteral("关闭"), this);

    GridHit = FormUi::makeListGrid(this, QStringLiteral("GridHit"), hitColumns(), QStringLiteral("<当前无工程>"),
                                   ADOHit->Query);
    ChartHit = new StatChart(this);
    ChartHit->setObjectName(QStringLiteral("ChartHit"));
    ChartHit->SetValueFormat(QStringLiteral("0.0"));
    ChartHit->setAccessibleName(QStringLiteral("中标率图表"));

    auto *filters = new QGroupBox(QStringLiteral("统计条件"), this);
    filters->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(filters);
    FormUi::addField(g, 0, 0, QStringLiteral("帐套："), CBXSet);
    FormUi::addField(g, 0, 2, QStringLiteral("分组："), CBXGroup);
    FormUi::addField(g, 1, 0, QStringLiteral("开标日期从："), DateFrom);
    FormUi::addField(g, 1, 2, QStringLiteral("到："), DateTo);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnQuery, BtnPrint, BtnChart, BtnClose})
        buttons->addWidget(b);
    g->addLayout(buttons, 1, 4);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(GridHit);
    split->addWidget(ChartHit);
    // The chart needs room for its bars and their names.
    ChartHit->setMinimumHeight(260);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addWidget(split, 1);

    frxReport->RegisterDataSource(QStringLiteral("frxDBDatasetHit"), ADOHit->Query);
    frxReport->setValueRequest([this](const QString &name) { return reportValue(name); });

    onSignal(BtnQuery, &QPushButton::clicked, this, [this] { BtnQueryClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    onSignal(BtnChart, &QPushButton::clicked, this, [this] { LaunchModal<TFrmChartPreview>(ChartHit, this); });
    onSignal(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmHitRate::~TFrmHitRate()
{
    // The grid and the report both read ADOHit's query, so they are removed before it.
    delete GridHit;
    delete frxReport;
    delete ADOHit;
}

void TFrmHitRate::FormShow()
{
    // The set open in the session first, when there is one.
    FillBidSetChoice(CBXSet, m_session.bids.id);
    BtnQueryClick();
}

void TFrmHitRate::BtnQueryClick()
{
    // A reversed range stops before any query, so the grid and chart keep their previous contents.
    if (DateTo->date() < DateFrom->date()) {
        Messages::info(QStringLiteral("错误：\r结束日期不能早于开始日期。"));
        return;
    }
    // An index of -1 becomes 0, and the upper bound stops at the last caption.
    const int group = std::clamp(CBXGroup->currentIndex(), 0, int(groupCaptions().size()) - 1);
    OutcomeStore::openHitRate(*ADOHit, OutcomeStore::hitRateGroups().at(group), CBXSet->currentData().toLongLong(),
                              DateFrom->date(), DateTo->date());
    // Clearing first means each query draws only its own bars.
    ChartHit->Clear();
    ChartHit->SetTitle(groupCaptions().at(group) + QStringLiteral("中标率(%)"));
    Dataset *q = ADOHit->Query;
    // One bar per row, valued by HitRate and named by GroupName.
    if (q->Active())
        for (q->First(); !q->Eof(); q->Next())
            ChartHit->AddPoint(q->AsFloat(QStringLiteral("HitRate")), q->AsString(QStringLiteral("GroupName")));
    // The walk left the cursor at the end; rewinding puts the grid and the report back on the
    // first row.
    if (q->Active())
        q->First();
    // Printing needs at least one row.
    BtnPrint->setEnabled(q->Active() && !q->IsEmpty());
}

void TFrmHitRate::BtnPrintClick()
{
    LoadFixedTemplate(frxReport, templatePath());
    // The designer lists the window's own variables.
    ReportVariables &vars = frxReport->Variables();
    const QString category = QStringLiteral(" 统计条件变量");
    // Adding only when the category is missing keeps repeated prints from listing the variables
    // twice.
    if (!vars.categories().contains(category)) {
        vars.AddCategory(category);
        for (const char16_t *name : {u"{帐套}", u"{开始日期}", u"{结束日期}", u"{分组}"})
            vars.AddVariable(category, QString::fromUtf16(name));
    }
    frxReport->ShowReport(this);
}

std::optional<QVariant> TFrmHitRate::reportValue(const QString &name) const
{
    if (name == QStringLiteral("{帐套}"))
        return QVariant(CBXSet->currentText());
    if (name == QStringLiteral("{开始日期}"))
        return QVariant(DateFrom->date().toString(Qt::ISODate));
    if (name == QStringLiteral("{结束日期}"))
        return QVariant(DateTo->date().toString(Qt::ISODate));
    if (name == QStringLiteral("{分组}"))
        return QVariant(CBXGroup->currentText());
    // Any other name gets no answer here.
    return std::nullopt;
}
