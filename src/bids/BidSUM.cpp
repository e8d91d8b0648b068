#include "BidSUM.h"
#include "ADOClass.h"
#include "BidBuild.h"
#include "Clock.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include "PubModule.h"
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

TFrmBidSUM *FrmBidSUM = nullptr;

namespace {
struct Kind {
    const char16_t *entry;
    const char *column;
    const char16_t *templ;
};
// The kinds of person, in the order of the list.
constexpr Kind kinds[] = {
    {u"业务主办人", "Transactor", u"Report\\业务主办人投标项目汇总表.fr3"},
    {u"资格后审编制人", "ZGHSR", u"Report\\资格后审编制人工程汇总表.fr3"},
    {u"商务标编制人", "SWBR", u"Report\\商务标编制人工程汇总表.fr3"},
    {u"技术标编制人", "JSBR", u"Report\\技术标编制人工程汇总表.fr3"},
};
constexpr int kindCount = int(std::size(kinds));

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

QString TFrmBidSUM::TemplateOf(int kind)
{
    return kind >= 0 && kind < kindCount ? QString::fromUtf16(kinds[kind].templ) : QString();
}

TFrmBidSUM::TFrmBidSUM(QWidget *parent) : QDialog(parent), frxReportBid(new Report(this)), ADOSum(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBidSUM"), QStringLiteral("投标项目统计"), 760, 500);

    DatePStart = FormUi::datePicker("DatePStart", this);
    DatePEnd = FormUi::datePicker("DatePEnd", this);
    DatePStart->setDate(Clock::today());
    DatePEnd->setDate(Clock::today());
    CBXZD = new QComboBox(this);
    CBXZD->setObjectName(QStringLiteral("CBXZD"));
    for (const Kind &k : kinds)
        CBXZD->addItem(QString::fromUtf16(k.entry));
    CBXZD->setCurrentIndex(0);
    TxtFindtext = FormUi::lineEdit("TxtFindtext", this);
    BtnSUM = FormUi::pushButton("BtnSUM", QStringLiteral("统计"), this);
    BtnPrint = flatButton("BtnPrint", QStringLiteral("打印"), ":/images/ref-print.svg", this);
    BtnDesign = flatButton("BtnDesign", QStringLiteral("设计"), ":/images/report.svg", this);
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
    frxReportBid->setValueRequest([this](const QString &name) { return frxReportBidGetValue(name); });

    onSignal(BtnSUM, &QPushButton::clicked, this, [this] { BtnSUMClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    onSignal(BtnDesign, &QPushButton::clicked, this, [this] { BtnDesignClick(); });
}

TFrmBidSUM::~TFrmBidSUM()
{
    // The grid and the report point into the summary list: they go first.
    delete cxGridBidSUM;
    delete frxReportBid;
    delete ADOSum;
    if (FrmBidSUM == this)
        FrmBidSUM = nullptr;
}

void TFrmBidSUM::BtnSUMClick()
{
    const QString keyword = TxtFindtext->text();
    if (!InputRules::KeywordGiven(keyword))
        return;
    const int kind = std::clamp(CBXZD->currentIndex(), 0, kindCount - 1);
    // The column comes from the fixed list; the name travels as a value, compared exactly.
    ADOSum->SetSQL(QStringLiteral("Select * From B_BidList where ItemID=? and ") + QLatin1String(kinds[kind].column)
                       + QStringLiteral("=? and BidDate>=? and BidDate<=?"),
                   {CurrentSession().bids.id, keyword, DatePStart->date().toString(Qt::ISODate),
                    DatePEnd->date().toString(Qt::ISODate)});
    ADOSum->Execute(ADOSum->GetSQL(), QStringLiteral("Search"));
    const bool found = !ADOSum->Query->IsEmpty();
    BtnPrint->setEnabled(found);
    BtnDesign->setEnabled(found);
    if (!found)
        Messages::info(QStringLiteral("满足你查找条件的资料没有找到？"));
}

void TFrmBidSUM::loadTemplate()
{
    LoadFixedTemplate(frxReportBid, TemplateOf(CBXZD->currentIndex()));
    // The designer lists the summary's own variables.
    ReportVariables &vars = frxReportBid->Variables();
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
    const QString path = ReportTemplatePath(TemplateOf(CBXZD->currentIndex()));
    loadTemplate();
    // A template not yet there is saved where the kind's fixed template belongs.
    if (frxReportBid->fileName().isEmpty())
        frxReportBid->setFileName(path);
    frxReportBid->Design(this);
}

std::optional<QVariant> TFrmBidSUM::frxReportBidGetValue(const QString &name) const
{
    if (name == QStringLiteral("{开始日期}"))
        return QVariant(DatePStart->date().toString(Qt::ISODate));
    if (name == QStringLiteral("{结束日期}"))
        return QVariant(DatePEnd->date().toString(Qt::ISODate));
    if (name == QStringLiteral("{姓名}"))
        return QVariant(InputRules::TrimBlank(TxtFindtext->text()));
    return std::nullopt;
}
