#pragma once
#include "ChartParts.h"

// Letter statistics of one letter account set: letters per month, fees per month or
// fees per business handler, as bars, a line or a pie. Reads the database only.
class TFrmRefChart : public TChartForm {
    Q_OBJECT
public:
    explicit TFrmRefChart(QWidget *parent = nullptr);

    void DrawChart(int kind) override;
    // ItemID of the account set at list position; -1 when there is no such set.
    int GetItemID(int position) { return ItemIDAt(QStringLiteral("R_Item"), position); }
};
