#pragma once
// Pieces shared by the statistics chart windows: the chart with its bar, line and pie
// series fed from one list of points, value marks in the program's number formats,
// per-person running totals, the window frame with its top panel, and the print
// preview with PDF and PNG export.
#include <QChartView>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QButtonGroup;
class QComboBox;
class QGraphicsItem;
class QGroupBox;
class QLabel;
class QLineSeries;
class QPieSeries;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolButton;
class QValueAxis;
class TADOClass;

struct ChartPoint {
    double value = 0;
    QString label;
    bool operator==(const ChartPoint &o) const { return value == o.value && label == o.label; }
};

// Totals per name in order of first appearance; names match without regard to case and
// keep the spelling they first came with. The first value is kept as its text; every
// later addition stores the sum formatted with totalFormat (e.g. "0.##").
class RunningTotals {
public:
    explicit RunningTotals(QString totalFormat) : m_format(std::move(totalFormat)) {}
    void add(const QString &name, const QString &valueText);
    // count rows of one name at once, totalling totalText: a lone row keeps its text, as add
    // does; more are rounded once to the total's format (alike while values have no more
    // decimals than it shows).
    void addGroup(const QString &name, const QString &totalText, qint64 count);
    QList<ChartPoint> points() const;
    // A stored value as a number: empty or not a number counts as 0.
    static double number(const QString &text);

private:
    QString m_format;
    QList<std::pair<QString, QString>> m_entries; // name -> value text
    QHash<QString, int> m_index;                  // case-folded name -> entry
};

// The chart: one list of points shown by a bar, a line and a pie series; only the
// series of the chosen type is visible. Marks show each value in the value format.
class StatChart : public QChartView {
    Q_OBJECT
public:
    enum Type { Bar = 0, Line = 1, Pie = 2 };
    explicit StatChart(QWidget *parent = nullptr);

    void Clear();
    void AddPoint(double value, const QString &label);
    void AddPoints(const QList<ChartPoint> &points);
    void SetValueFormat(const QString &format);
    QString valueFormat() const { return m_format; }
    void SetTitle(const QString &title);
    QString title() const;
    void SetType(int type); // the points stay as they are
    int type() const { return m_type; }
    QList<ChartPoint> points() const { return m_points; }
    // The texts of the marks drawn for the visible series, in point order.
    QStringList markTexts() const;

    QBarSeries *SeriesBar;
    QLineSeries *SeriesLine;
    QPieSeries *SeriesPie;

    // Paints the chart as shown into target, keeping its proportions.
    void paintTo(QPainter *painter, const QRectF &target);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleMarks();
    void layoutMarks();
    void updateAxes();
    QString percentText(double value) const;

    QBarSet *m_barSet;
    QBarCategoryAxis *m_axisX;
    QValueAxis *m_axisY;
    QList<ChartPoint> m_points;
    QList<QGraphicsItem *> m_marks;
    QString m_format;
    int m_type = Bar;
    bool m_marksPending = false;
};

// Writes the chart as shown to a file; false with a reason on failure, leaving no
// partial file behind.
bool ExportChartPdf(StatChart *chart, const QString &path, QString *error);
bool ExportChartPng(StatChart *chart, const QString &path, QString *error);

// Print preview of a chart: print through the system dialog, export to PDF or PNG.
class TFrmChartPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFrmChartPreview(StatChart *chart, QWidget *parent = nullptr);
    ~TFrmChartPreview() override;
    QPrinter *printer() const { return m_printer; }

public slots:
    void PrintChart();
    void ExportPdf();
    void ExportPng();

private:
    void exportTo(const QString &suffix, const QString &filter);
    StatChart *m_chart;
    QPrinter *m_printer;
    QPrintPreviewWidget *m_preview;
};

// The frame of a statistics window: account set and condition lists, chart type,
// print and close above a chart filling the rest. Subclasses fill the lists and draw
// with the helpers below, which all run on the window's one query wrapper.
class TChartForm : public QDialog {
    Q_OBJECT
public:
    explicit TChartForm(QWidget *parent = nullptr);
    ~TChartForm() override;

    // Redraws the chart for the chosen condition (-1: none chosen).
    virtual void DrawChart(int kind) = 0;

public slots:
    void CBXSumIFChange();
    void RadioGroupChartClick();
    void BtnPrintClick();

protected:
    // Fills CBXItem with nameColumn of every row of table (stored order) and chooses
    // entry 0; the conditions get their items with nothing chosen. Filling is not a
    // user's change: nothing is drawn.
    void FillLists(const QString &table, const QString &nameColumn, const QStringList &conditions);
    // ItemID of the account set at list position in table; -1 when there is no such set.
    static int ItemIDAt(const QString &table, int position);
    // "1月" … "12月".
    static QString MonthLabel(int month);
    // One point per month from one grouped statement yielding Mon and Sum_Cost (a month
    // without a row or a value: 0).
    void AddMonthlySums(const QString &sql, const QVariantList &params);
    // The same with the month's row opened by open into the window's query wrapper.
    void AddMonthlySums(const std::function<void(TADOClass &, int month)> &open);
    // One point per person in order of first appearance (RunningTotals) over the rows
    // sql returns; no rows, no points.
    // From one grouped statement instead, yielding Name, Total and Cnt in the person's order:
    // the same points as totalling its rows one by one.
    void AddPersonTotals(const QString &sql, const QVariantList &params, const QString &totalFormat);
    // The same over the rows open opens into the window's query wrapper.
    void AddPersonTotals(const std::function<void(TADOClass &)> &open, const QString &personColumn,
                         const QString &valueColumn, const QString &totalFormat);

    TADOClass *m_query;
    QLabel *Label1;
    QComboBox *CBXItem;
    QLabel *Label2;
    QComboBox *CBXSumIF;
    QGroupBox *RadioGroupChart;
    QButtonGroup *m_chartTypes;
    QToolButton *BtnPrint;
    QPushButton *BtnCancel;
    StatChart *m_chart;
};
