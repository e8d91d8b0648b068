/*
 * Statistics chart window for letters. The constructor fills the account list from R_Item and
 * offers three chart kinds. DrawChart clears and redraws the inherited chart for the chosen
 * account and kind, querying R_RefList once per month or once grouped by transactor. m_query is
 * used both for filling the list and for drawing.
 */
#include "RefChart.h"
#include "ADOClass.h"
#include <QComboBox>

TFrmRefChart *FrmRefChart = nullptr;

// m_query is created here and deleted in the destructor.
TFrmRefChart::TFrmRefChart(QWidget *parent) : TChartForm(parent), m_query(new TADOClass)
{
    setObjectName(QStringLiteral("FrmRefChart"));
    setWindowTitle(QStringLiteral("介绍信统计分析"));
    m_chart->setObjectName(QStringLiteral("ChartRef"));
    m_chart->SetValueFormat(QStringLiteral("#,##0.###份"));

    // Filling the lists is not a user's change: nothing is drawn until one is made.
    const QSignalBlocker blockItems(CBXItem);
    // Both blockers last until the constructor returns, so they cover both the account fill and
    // the kind fill.
    const QSignalBlocker blockKinds(CBXSumIF);
    m_query->SetSQL(QStringLiteral("Select * From R_Item"));
    m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
    CBXItem->clear();
    Dataset *q = m_query->Query;
    for (q->First(); !q->Eof(); q->Next())
        CBXItem->addItem(q->AsString(QStringLiteral("CorpName")));
    // The first account is chosen when any exists; the kind list below stays unchosen.
    CBXItem->setCurrentIndex(CBXItem->count() > 0 ? 0 : -1);
    CBXSumIF->addItems({QStringLiteral("按月份统计份数"), QStringLiteral("按月份统计收费"),
                        QStringLiteral("按业务主办人统计")});
    CBXSumIF->setCurrentIndex(-1);
}

TFrmRefChart::~TFrmRefChart() { delete m_query; }

// Maps a list position to an ItemID by running the R_Item query again and moving to that row, so
// position 0 gives the first row's ItemID. A position outside the rows, such as -1 for no choice,
// gives -1.
int TFrmRefChart::GetItemID(int position)
{
    TADOClass lookup;
    lookup.SetSQL(QStringLiteral("Select * From R_Item"));
    lookup.Execute(lookup.GetSQL(), QStringLiteral("Search"));
    if (position < 0 || position >= lookup.Query->RecordCount())
        return -1;
    lookup.Query->MoveTo(position);
    return int(lookup.Query->AsInteger(QStringLiteral("ItemID")));
}

void TFrmRefChart::DrawChart(int kind)
{
    m_chart->Clear();
    m_chart->SetTitle(QStringLiteral("介绍信统计分析趋势图"));
    const int id = GetItemID(CBXItem->currentIndex());
    if (id < 0)
        return; // no letter account set to chart
    Dataset *q = m_query->Query;
    // The month labels read 1月 to 12月.
    const auto month = [](int m) { return QString::number(m) + QStringLiteral("月"); };
    switch (kind) {
    case 0:
        m_chart->SetValueFormat(QStringLiteral("#,##0.###份"));
        for (int m = 1; m <= 12; ++m) {
            // One query runs per month, matching the month of DateStart in any year.
            m_query->SetSQL(QStringLiteral("Select * From R_RefList Where ItemID=? and DATEPART('m',DateStart)=?"),
                            {id, m});
            m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
            // The point is the number of records for that month.
            m_chart->AddPoint(q->RecordCount(), month(m));
        }
        break;
    case 1:
        m_chart->SetValueFormat(QStringLiteral("#,##0.###元"));
        for (int m = 1; m <= 12; ++m) {
            m_query->SetSQL(QStringLiteral("Select Sum(CountCost) as Sum_Cost From R_RefList Where ItemID=? and "
                                           "DATEPART('m',DateStart)=?"),
                            {id, m});
            m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
            q->First();
            // A month whose sum query returns no row is charted as 0.
            m_chart->AddPoint(q->Eof() ? 0.0 : RunningTotals::number(q->AsString(QStringLiteral("Sum_Cost"))),
                              month(m));
        }
        break;
    case 2: {
        m_chart->SetValueFormat(QStringLiteral("#,##0.###元"));
        m_query->SetSQL(QStringLiteral("Select * From R_RefList Where ItemID=? Order BY Transactor"), {id});
        m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
        // With no rows the chart keeps only its title.
        if (q->RecordCount() == 0)
            return;
        RunningTotals totals(QStringLiteral("0.##"));
        for (q->First(); !q->Eof(); q->Next())
            totals.add(q->AsString(QStringLiteral("Transactor")), q->AsString(QStringLiteral("CountCost")));
        for (const ChartPoint &p : totals.points())
            m_chart->AddPoint(p.value, p.label);
        break;
    }
    default:
        break; // no condition chosen: an empty chart under its title
    }
}
