#include "BidChart.h"
#include "BidStore.h"
#include <QComboBox>
#include <array>

namespace {
// One statistics condition: its item, the chart's title, what it groups by and adds up.
struct BidKind {
    const char16_t *item;
    const char16_t *title;
    const char16_t *person; // nullptr: per month
    const char16_t *value;
    const char16_t *format;
    const char16_t *totalFormat;
};

constexpr std::array<BidKind, 9> Kinds = {{
    {u"业务主办人投标产值分析", u"业务主办人投标产值分析图", u"Transactor", u"GcCost", u"#,##0.###万元", u"0.######"},
    {u"业务主办人应收投标费分析", u"业务主办人应收投标费分析图", u"Transactor", u"TBF", u"#,##0.###元", u"0.##"},
    {u"业务主办人实收投标费分析", u"业务主办人实收投标费分析图", u"Transactor", u"YSTBF", u"#,##0.###元", u"0.##"},
    {u"业务主办人计提绩效分析", u"业务主办人计提绩效分析图", u"Transactor", u"YWTC", u"#,##0.###元", u"0.##"},
    {u"商务标编制人预算产值分析", u"商务标编制人预算产值分析", u"SWBR", u"GcCost", u"#,##0.###万元", u"0.##"},
    {u"商务标编制人计提绩效分析", u"商务标编制人计提绩效分析", u"SWBR", u"YWTC", u"#,##0.###元", u"0.##"},
    {u"技术标编制人产值分析", u"技术标编制人产值分析", u"JSBR", u"GcCost", u"#,##0.###万元", u"0.##"},
    {u"技术标编制人计提绩效分析", u"技术标编制人计提绩效分析", u"JSBR", u"YWTC", u"#,##0.###元", u"0.##"},
    {u"按月份统计公司投标产值", u"月份投标产值分析趋势", nullptr, u"GcCost", u"#,##0.###万元", nullptr},
}};

QString text(const char16_t *s) { return QString::fromUtf16(s); }
} // namespace

TFrmBidChart::TFrmBidChart(QWidget *parent) : TChartForm(parent)
{
    setObjectName(QStringLiteral("FrmBidChart"));
    setWindowTitle(QStringLiteral("投标项目统计分析"));
    m_chart->setObjectName(QStringLiteral("ChartBid"));
    QStringList items;
    for (const BidKind &k : Kinds)
        items << text(k.item);
    FillLists(QStringLiteral("B_Item"), QStringLiteral("ItemName"), items);
    CBXSumIF->setMaxVisibleItems(10);
}

void TFrmBidChart::DrawChart(int kind)
{
    m_chart->Clear();
    const int id = GetItemID(CBXItem->currentIndex());
    if (kind < 0 || kind >= int(Kinds.size()))
        return; // no condition chosen: the chart stays empty and keeps its title
    const BidKind &k = Kinds[kind];
    m_chart->SetValueFormat(text(k.format));
    m_chart->SetTitle(text(k.title));
    if (id < 0)
        return; // no bid account set to chart
    if (!k.person) {
        AddMonthlySums(BidStore::monthlyValueStatement(), {id});
        return;
    }
    const QString person = text(k.person);
    // The person and value columns come from the table above, never from input.
    AddPersonTotals(BidStore::personTotalsStatement(person, text(k.value)), {id}, text(k.totalFormat));
}
