#pragma once
#include <QDialog>
#include <QVariant>
#include <optional>

class DataGrid;
class QComboBox;
class QDateEdit;
class QPushButton;
class Report;
class StatChart;
class TADOClass;
struct Session;

// The hit rate "中标率分析": for one set or all, over a range of opening dates, grouped by
// business handler, compiler, project type or client: projects bid, decided and won, the
// hit rate of the decided ones, values bid and won, and the bonds still out; as a table
// and as a chart of the rate. Projects without a known outcome are undecided, never lost.
// Printing goes through the fixed template 投标结果统计表.fr3.
class TFrmHitRate : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHitRate(Session &session, QWidget *parent = nullptr);
    ~TFrmHitRate() override;

    QComboBox *CBXSet, *CBXGroup;
    QDateEdit *DateFrom, *DateTo;
    QPushButton *BtnQuery, *BtnPrint, *BtnChart, *BtnClose;
    DataGrid *GridHit;
    StatChart *ChartHit;
    Report *frxReport;

    void BtnQueryClick();
    void BtnPrintClick();
    // The report variables ("{帐套}", "{开始日期}", "{结束日期}", "{分组}"), or nothing.
    std::optional<QVariant> reportValue(const QString &name) const;
    static QString templatePath(); // Report\投标结果统计表.fr3
    // The captions of the groups, in the order of OutcomeStore::hitRateGroups().
    static const QStringList &groupCaptions();

private:
    void FormShow();

    Session &m_session;
    TADOClass *ADOHit;
};
