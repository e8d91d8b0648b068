/*
 * Sums the open set's projects by a person column. The chosen kind from BidRules::PersonKinds
 * gives the column, and BidStore::openPersonSummary fills ADOSum using it, the keyword and the
 * date range. Print and design stay disabled until a summary returns rows. Both use the template
 * that BidRules::SummaryTemplate gives for the box's current index. The report reads ADOSum->Query
 * and asks frxReportBidGetValue for the three condition variables, which loadTemplate also lists
 * in the designer.
 */
#include "BidSUM.h"
#include "ADOClass.h"
#include "BidBuild.h"
#include "BidRules.h"
#include "BidStore.h"
#include "Clock.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include "Session.h"
#include "Report.h"
#include "ReportFormatList.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One static string, leading space included, serves both the check in loadTemplate and the
// category it adds, so the two always match.
const QString &variableCategory()
{
    static const QString category = QStringLiteral(" 统计条件变量");
    return category;
}

QPushButton *flatButton(const char *name, const QString &text, const char *icon, QWidget *parent)
{
    QPushButton *b = FormUi::pushButton(name, text, parent);
    b->setFlat(true);
    b->setIcon(QIcon(QLatin1String(icon)));
    return b;
}
} // namespace

TFrmBidSUM::TFrmBidSUM(Session &session, QWidget *parent)
    : QDialog(parent), frxReportBid(new Report(this)), m_session(session), ADOSum(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBidSUM"), QStringLiteral("投标项目统计"), 760, 500);

    DatePStart = FormUi::datePicker("DatePStart", this);
    DatePEnd = FormUi::datePicker("DatePEnd", this);
    DatePStart->setDate(Clock::today());
    DatePEnd->setDate(Clock::today());
    CBXZD = new QComboBox(this);
    CBXZD->setObjectName(QStringLiteral("CBXZD"));
    // Entries follow PersonKinds' order. The box index therefore selects both the kind's column in
    // BtnSUMClick and the kind's template.
    for (const BidRules::PersonKind &k : BidRules::PersonKinds())
        CBXZD->addItem(k.entry);
    CBXZD->setCurrentIndex(0);
    TxtFindtext = FormUi::lineEdit("TxtFindtext", this);
    BtnSUM = FormUi::pushButton("BtnSUM", QStringLiteral("统计"), this);
    BtnPrint = flatButton("BtnPrint", QStringLiteral("打印"), ":/images/ref-print.svg", this);
    BtnDesign = flatButton("BtnDesign", QStringLiteral("设计"), ":/images/report.svg", this);
    // There is nothing to print until a summary has rows.
    BtnPrint->setEnabled(false);
    BtnDesign->setEnabled(false);

    cxGridBidSUM = FormUi::makeListGrid(this, QStringLiteral("cxGridBidSUM"),
                                        BidColumns(QStringLiteral("cxGridTableBidSUM"), 100),
                                        QStringLiteral("<当前无工程>"), ADOSum->Query);

    auto *dates = new QGroupBox(QStringLiteral("日期分析"), this);
    dates->setObjectName(QStringLiteral("NxHeaderPanel2"));
    auto *g1 = new QGridLayout(dates);
    FormUi::addField(g1, 0, 0, QStringLiteral("开始日期："), DatePStart);
    FormUi::addField(g1, 1, 0, QStringLiteral("结束日期："), DatePEnd);
    auto *condition = new QGroupBox(QStringLiteral("分析条件"), this);
    condition->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g2 = new QGridLayout(condition);
    FormUi::addField(g2, 0, 0, QStringLiteral("分析条件："), CBXZD);
    FormUi::addField(g2, 1, 0, QStringLiteral("关键字："), TxtFindtext);
    g2->addWidget(BtnSUM, 1, 2); // beside the name it sums for, next in Tab order
    auto *printing = new QHBoxLayout;
    printing->setSpacing(2);
    printing->addWidget(BtnPrint);
    printing->addWidget(BtnDesign);
    g2->addLayout(printing, 1, 2);
    g2->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(dates, 4);
    top->addWidget(condition, 5);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(cxGridBidSUM, 1);

    // FormCreate: the templates read the summary through frxDBDatasetBid.
    frxReportBid->RegisterDataSource(QStringLiteral("frxDBDatasetBid"), ADOSum->Query);
    // Report variables are answered from the current state of the date and keyword fields, not
    // from the values used when summing.
    frxReportBid->setValueRequest([this](const QString &name) { return frxReportBidGetValue(name); });

    onSignal(BtnSUM, &QPushButton::clicked, this, [this] { BtnSUMClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    onSignal(BtnDesign, &QPushButton::clicked, this, [this] { BtnDesignClick(); });
}

TFrmBidSUM::~TFrmBidSUM()
{
    // The grid and the report point into the summary list: they go first.
    delete cxGridBidSUM;
    // The report is deleted before ADOSum, whose query it reads as a data source.
    delete frxReportBid;
    delete ADOSum;
}

void TFrmBidSUM::BtnSUMClick()
{
    const QString keyword = TxtFindtext->text();
    // Without a keyword, nothing is summed and the previous result stays.
    if (!InputRules::KeywordGiven(keyword))
        return;
    const QList<BidRules::PersonKind> &kinds = BidRules::PersonKinds();
    // The clamp keeps the index inside the kinds list. For example, -1 from an empty selection
    // becomes 0.
    const int kind = std::clamp(CBXZD->currentIndex(), 0, int(kinds.size()) - 1);
    BidStore::openPersonSummary(*ADOSum, m_session.bids.id, kinds.at(kind).column, keyword, DatePStart->date(),
                                DatePEnd->date());
    // Each summary sets the buttons again, so a later search with no rows disables printing once
    // more.
    const bool found = !ADOSum->Query->IsEmpty();
    BtnPrint->setEnabled(found);
    BtnDesign->setEnabled(found);
    if (!found)
        Messages::info(QStringLiteral("满足你查找条件的资料没有找到？"));
}

void TFrmBidSUM::loadTemplate()
{
    // The template follows the box's current index at print time, which can differ from the kind
    // that was last summed.
    LoadFixedTemplate(frxReportBid, BidRules::SummaryTemplate(CBXZD->currentIndex()));
    // The designer lists the summary's own variables.
    ReportVariables &vars = frxReportBid->Variables();
    // The category is added only when missing, so loading a second time adds no duplicates.
    if (!vars.categories().contains(variableCategory())) {
        vars.AddCategory(variableCategory());
        for (const char16_t *name : {u"{开始日期}", u"{结束日期}", u"{姓名}"})
            vars.AddVariable(variableCategory(), QString::fromUtf16(name));
    }
}

void TFrmBidSUM::BtnPrintClick()
{
    loadTemplate();
    frxReportBid->ShowReport(this);
}

void TFrmBidSUM::BtnDesignClick()
{
    // The path is taken before loading, in case the load leaves the report without a file name.
    const QString path = ReportTemplatePath(BidRules::SummaryTemplate(CBXZD->currentIndex()));
    loadTemplate();
    // A template not yet there is saved where the kind's fixed template belongs.
    if (frxReportBid->fileName().isEmpty())
        frxReportBid->setFileName(path);
    // The designer opens on the loaded or new template, with the summary list as its data.
    frxReportBid->Design(this);
}

std::optional<QVariant> TFrmBidSUM::frxReportBidGetValue(const QString &name) const
{
    // Both dates are given in ISO form, yyyy-MM-dd.
    if (name == QStringLiteral("{开始日期}"))
        return QVariant(DatePStart->date().toString(Qt::ISODate));
    if (name == QStringLiteral("{结束日期}"))
        return QVariant(DatePEnd->date().toString(Qt::ISODate));
    // The name variable is the trimmed keyword as it stands when the report asks for it.
    if (name == QStringLiteral("{姓名}"))
        return QVariant(InputRules::TrimBlank(TxtFindtext->text()));
    return std::nullopt;
}
