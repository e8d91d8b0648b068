#pragma once
#include <QWidget>
#include <functional>
#include <memory>

class Report;
class TADOClass;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// The full path of a stored template path: program folder + the path. A path that
// would leave the program folder (absolute, or climbing with "..") names no file:
// the result is empty.
QString ReportTemplatePath(const QString &relative);

// The fixed-template convention: clear the report and load program folder + the
// fixed relative path ("Report\\投标工程登记表.fr3"); a missing file loads nothing
// and says nothing. Show the report afterwards with ShowReport().
void LoadFixedTemplate(Report *report, const QString &relative);

// The report-format list the letter and bid printing windows share: the tab with the
// list of formats of one table (R_Report or B_Report), its add and delete buttons and
// the bottom row of buttons. The window puts its own group box into conditionLayout().
class TReportFormatList : public QWidget {
    Q_OBJECT
public:
    TReportFormatList(const QString &table, const QString &printButtonName, QWidget *parent = nullptr);
    ~TReportFormatList() override;

    // Fills a printing window (a fixed 408 × 298 dialog) with a format list of table.
    static TReportFormatList *Fill(QDialog *window, const QString &table, const QString &printButtonName);
    // The group box "GroupBox1" under the list, for the window's own information.
    QGroupBox *AddGroupBox(const QString &title);
    // Caption and value labels, one pair a row from row on; the values may shrink.
    static void AddLabelRows(QGridLayout *grid, int row, const QList<std::pair<QLabel *, QLabel *>> &rows);

    Report *report() const { return m_report; }
    TADOClass *query() const { return m_query.get(); }
    QVBoxLayout *conditionLayout() const { return m_conditionLayout; }

    // Reads the formats of the table and fills the list (nothing chosen).
    void FillReportList();
    // Entry 0 when the list is not empty.
    void ChooseFirst();
    int chosen() const;

    // Run before a report is shown, printed, exported or designed (letters:
    // BuildReportVariables).
    std::function<void()> beforeReport;

    // The handlers, public so windows and tests can run them.
    void BtnPreviewClick();
    void BtndelReportClick();
    void BtnAppReportClick();
    void BtnDesignerClick();
    void BtnExcelClick();
    void BtnPrintClick();

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QLabel *Label1;
    QComboBox *CBXReport;
    QToolButton *BtnAppReport;
    QToolButton *BtndelReport;
    QPushButton *BtnDesigner;
    QPushButton *BtnExcel;
    QPushButton *BtnPreview;
    QPushButton *BtnPrint; // objectName: BtnPrint or BtnBidPrint
    QPushButton *BtnCancel;

private:
    // Clears the report and loads the chosen format's template; false with nothing chosen.
    bool loadChosen();
    QString m_table;
    Report *m_report;
    std::unique_ptr<TADOClass> m_query;
    QVBoxLayout *m_conditionLayout;
};
