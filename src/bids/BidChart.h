#pragma once
#include "ChartParts.h"

// Bid statistics of the confirmed projects of one bid account set: bid value, bid fees
// and performance pay per handler or compiler, or bid value per month, as bars, a line
// or a pie. Reads the database only.
class TFrmBidChart : public TChartForm {
    Q_OBJECT
public:
    explicit TFrmBidChart(QWidget *parent = nullptr);

    void DrawChart(int kind) override;
    // ItemID of the bid account set at list position; -1 when there is no such set.
    int GetItemID(int position) { return ItemIDAt(QStringLiteral("B_Item"), position); }
};
