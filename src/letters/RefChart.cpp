/*
 * Letter statistics charts for one letter account set. The constructor fills the set list from
 * R_Item by CorpName and the condition list with three entries, whose positions 0, 1 and 2 are the
 * kinds DrawChart switches on. Each draw clears the chart, sets its title and value unit, then
 * queries LetterStore for the chosen set and adds points. It counts letters per month, sums fees
 * per month through the base's AddMonthlySums, or totals CountCost per Transactor through
 * AddPersonTotals.
 */
#include "RefChart.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "LetterStore.h"
#include <QComboBox>

TFrmRefChart::TFrmRefChart(QWidget *parent) : TChartForm(parent)
{
    setObjectName(QStringLiteral("FrmRefChart"));
    setWindowTitle(QStringLiteral("介绍信统计分析"));
    m_chart->setObjectName(QStringLiteral("ChartRef"));
    // The count unit is the starting format; each kind sets its own again before adding points.
    m_chart->SetValueFormat(QStringLiteral("#,##0.###份"));
    FillLists(QStringLiteral("R_Item"), QStringLiteral("CorpName"),
              {QStringLiteral("按月份统计份数"), QStringLiteral("按月份统计收费"), QStringLiteral("按业务主办人统计")});
}

void TFrmRefChart::DrawChart(int kind)
{
    m_chart->Clear();
    m_chart->SetTitle(QStringLiteral("介绍信统计分析趋势图"));
    // The set is the one at the list's current position; the kind is the chosen condition.
    const int id = GetItemID(CBXItem->currentIndex());
    if (id < 0)
        return; // no letter account set to chart
    switch (kind) {
    case 0: {
        m_chart->SetValueFormat(QStringLiteral("#,##0.###份"));
        Dataset *q = m_query->Query;
        for (int m = 1; m <= 12; ++m) {
            // Twelve queries, one per month. Each query's row count is that month's letter count,
            // for example 5 letters issued in March give the point 5 at March's label.
            LetterStore::openIssuedInMonth(*m_query, id, m);
            m_chart->AddPoint(q->RecordCount(), MonthLabel(m));
        }
        break;
    }
    case 1:
        m_chart->SetValueFormat(QStringLiteral("#,##0.###元"));
        // The callback opens month m's fees for this set, and the base sums them into one point
        // per month.
        AddMonthlySums([id](TADOClass &q, int m) { LetterStore::openFeesOfMonth(q, id, m); });
        break;
    case 2:
        m_chart->SetValueFormat(QStringLiteral("#,##0.###元"));
        // One slice or bar per handler: rows grouped by Transactor, CountCost totalled, and values
        // shown with up to two decimals.
        AddPersonTotals([id](TADOClass &q) { LetterStore::openByHandlerName(q, id); }, QStringLiteral("Transactor"),
                        QStringLiteral("CountCost"), QStringLiteral("0.##"));
        break;
    default:
        break; // no condition chosen: an empty chart under its title
    }
}
