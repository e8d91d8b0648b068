/*
 * Manages the report formats of one table for the printing windows. FillReportList adds one combo
 * entry per query record, in order, so a combo index is also the record position the handlers move
 * to. loadChosen clears the report, loads the chosen format's template and then runs beforeReport;
 * preview, Excel export and print call it first, and export and print then prepare the report.
 * ReportTemplatePath keeps stored template paths inside the program folder.
 */
#include "ReportFormatList.h"
#include "Readability.h"
#include "ADOClass.h"
#include "AddReport.h"
#include "AppPaths.h"
#include "ErrorHandler.h"
#include "Messages.h"
#include "Modal.h"
#include "Report.h"
#include "ReportFormatStore.h"
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

// Backslashes are turned into slashes first, so "Report\\a.fr3" is checked as "Report/a.fr3".
// Empty paths, a leading slash and a drive letter (a colon as second character, as in "C:x") are
// refused. Any ".." segment is refused too, even with blanks around it: "Report/../x" gives an
// empty result.
QString ReportTemplatePath(const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.trimmed().isEmpty() || rel.startsWith('/') || (rel.size() > 1 && rel[1] == ':'))
        return QString();
    for (const QString &part : rel.split('/'))
        if (part.trimmed() == u"..")
            return QString();
    return AppPaths::file(rel);
}

void LoadFixedTemplate(Report *report, const QString &relative)
{
    // Cleared first so a previously loaded template does not remain.
    report->Clear();
    report->LoadFromFile(ReportTemplatePath(relative));
}

// m_report is a child of this widget; the query is owned through m_query.
TReportFormatList::TReportFormatList(const QString &table, const QString &printButtonName, QWidget *parent)
    : QWidget(parent), m_table(table), m_report(new Report(this)), m_query(new TADOClass())
{
    setObjectName("ReportFormatList");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral(" 报表(&R) "));
    outer->addWidget(PageControl1, 1);

    auto *tab = new QVBoxLayout(TabSheet1);
    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("表格："), TabSheet1);
    Label1->setObjectName("Label1");
    CBXReport = new QComboBox(TabSheet1);
    CBXReport->setObjectName("CBXReport");
    CBXReport->setToolTip(QStringLiteral("说明：请选择一张你要打印的报表。"));
    CBXReport->setAccessibleName(QStringLiteral("表格"));
    Label1->setBuddy(CBXReport);
    BtnAppReport = new QToolButton(TabSheet1);
    BtnAppReport->setObjectName("BtnAppReport");
    BtnAppReport->setIcon(QIcon(QStringLiteral(":/images/report_add.svg")));
    BtnAppReport->setToolTip(QStringLiteral("说明：点击此处“添加报表格式”"));
    BtnAppReport->setAccessibleName(QStringLiteral("添加报表格式"));
    BtndelReport = new QToolButton(TabSheet1);
    BtndelReport->setObjectName("BtndelReport");
    BtndelReport->setIcon(QIcon(QStringLiteral(":/images/report_delete.svg")));
    BtndelReport->setToolTip(QStringLiteral("删除当前选择的报表格式"));
    BtndelReport->setAccessibleName(QStringLiteral("删除当前选择的报表格式"));
    row->addWidget(Label1);
    row->addWidget(CBXReport, 1);
    row->addWidget(BtnAppReport);
    row->addWidget(BtndelReport);
    tab->addLayout(row);
    m_conditionLayout = new QVBoxLayout;
    tab->addLayout(m_conditionLayout, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    BtnDesigner = button("BtnDesigner", QStringLiteral("设计报表"));
    BtnDesigner->setToolTip(QStringLiteral("设计、制作当前报表格式"));
    BtnExcel = button("BtnExcel", QStringLiteral("导出Excel"));
    BtnPreview = button("BtnPreview", QStringLiteral("预览"));
    BtnPrint = button("BtnPrint", QStringLiteral("打印"));
    // Replaces the "BtnPrint" name that button() set, so each window can give its print button its
    // own name.
    BtnPrint->setObjectName(printButtonName);
    BtnCancel = button("BtnCancel", QStringLiteral("关闭(&C)"));
    outer->addLayout(buttons);

    onSignal(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    onSignal(BtndelReport, &QToolButton::clicked, this, [this] { BtndelReportClick(); });
    onSignal(BtnAppReport, &QToolButton::clicked, this, [this] { BtnAppReportClick(); });
    onSignal(BtnDesigner, &QPushButton::clicked, this, [this] { BtnDesignerClick(); });
    onSignal(BtnExcel, &QPushButton::clicked, this, [this] { BtnExcelClick(); });
    onSignal(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    // Closes the window only when it is a QDialog; in any other window the button does nothing.
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        if (auto *d = qobject_cast<QDialog *>(window()))
            d->reject();
    });
}

TReportFormatList::~TReportFormatList() = default;

TReportFormatList *TReportFormatList::Fill(QDialog *window, const QString &table, const QString &printButtonName)
{
    // The window's layout holds the list alone with no margins, so the list fills it.
    window->setFixedSize(408, 298);
    auto *list = new TReportFormatList(table, printButtonName, window);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(list);
    return list;
}

QGroupBox *TReportFormatList::AddGroupBox(const QString &title)
{
    auto *box = new QGroupBox(title, this);
    // Every group box gets this same object name.
    box->setObjectName(QStringLiteral("GroupBox1"));
    m_conditionLayout->addWidget(box);
    return box;
}

void TReportFormatList::AddLabelRows(QGridLayout *grid, int row, const QList<std::pair<QLabel *, QLabel *>> &rows)
{
    // The pairs take consecutive rows from row on: starting at 2, three pairs fill rows 2, 3 and
    // 4. The minimum width of 1 lets a long value shrink with the stretched column.
    for (auto [caption, value] : rows) {
        caption->setBuddy(value);
        value->setMinimumWidth(1);
        // The CJK font draws a pixel below its declared height: rows get room for it.
        for (QLabel *l : {caption, value})
            l->setMinimumHeight(Readability::inkHeight(l->font(), QStringLiteral("国") + l->text()));
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
}

void TReportFormatList::FillReportList()
{
    // Reopens the query each time, so records and entries are rebuilt together; an inactive query
    // leaves the list empty.
    ReportFormatStore::openFormats(*m_query, m_table);
    CBXReport->clear();
    Dataset *q = m_query->Query;
    if (!q->Active())
        return;
    const QIcon icon(QStringLiteral(":/images/report.svg"));
    q->First();
    while (!q->Eof()) {
        CBXReport->addItem(icon, q->AsString(QStringLiteral("ReprotName")));
        q->Next();
    }
    // Nothing is chosen until the user picks an entry or ChooseFirst runs.
    CBXReport->setCurrentIndex(-1);
}

void TReportFormatList::ChooseFirst()
{
    if (CBXReport->count() > 0)
        CBXReport->setCurrentIndex(0);
}

int TReportFormatList::chosen() const { return CBXReport->currentIndex(); }

bool TReportFormatList::loadChosen()
{
    const int i = chosen();
    Dataset *q = m_query->Query;
    // The combo index doubles as the record position, so it must be a valid row of the active
    // query before MoveTo.
    if (i < 0 || !q->Active() || i >= q->RecordCount())
        return false;
    m_report->Clear();
    q->MoveTo(i);
    // A missing file loads nothing and says nothing: the cleared report shows.
    m_report->LoadFromFile(ReportTemplatePath(q->AsString(QStringLiteral("ReprotPath"))));
    // Runs after the template is loaded and before the caller shows, prints or exports it.
    if (beforeReport)
        beforeReport();
    return true;
}

void TReportFormatList::BtnPreviewClick()
{
    if (!loadChosen())
        return;
    m_report->ShowReport(window());
}

void TReportFormatList::BtndelReportClick()
{
    const int i = chosen();
    Dataset *q = m_query->Query;
    if (i < 0 || !q->Active() || i >= q->RecordCount())
        return;
    const QString caption = CBXReport->itemText(i);
    if (!Messages::ask(QStringLiteral("你真的要删除当前报表格式:“") + caption + QStringLiteral("“吗?"), window()))
        return;
    // The record and the entry are removed at the same index, so the remaining entries stay
    // aligned with the remaining records.
    q->MoveTo(i);
    q->Delete();
    CBXReport->removeItem(i);
    CBXReport->setCurrentIndex(-1);
}

void TReportFormatList::BtnAppReportClick()
{
    TFrmAddReport dlg(m_table, window());
    if (RunModal(&dlg) != QDialog::Accepted)
        return;
    FillReportList();
    // Picks the last entry, which FillReportList fills from the last record read.
    CBXReport->setCurrentIndex(CBXReport->count() - 1);
}

void TReportFormatList::BtnDesignerClick()
{
    const int i = chosen();
    Dataset *q = m_query->Query;
    if (i < 0 || !q->Active() || i >= q->RecordCount())
        return;
    q->MoveTo(i);
    const QString path = ReportTemplatePath(q->AsString(QStringLiteral("ReprotPath")));
    // The path is checked before anything is loaded, so a format pointing outside the program
    // folder never reaches the designer.
    if (path.isEmpty()) {
        Messages::info(QStringLiteral("报表格式的路径不在程序文件夹内，无法设计。"), window());
        return;
    }
    loadChosen();
    if (m_report->fileName().isEmpty())
        m_report->setFileName(path); // a new template is saved where the format points
    m_report->Design(window());
}

void TReportFormatList::BtnExcelClick()
{
    if (!loadChosen())
        return;
    // The template is loaded before the file is asked for; the suggested name is the chosen
    // format's caption plus ".xlsx".
    QFileDialog dlg(window(), QStringLiteral("导出Excel"), QString(), QStringLiteral("Excel文件(*.xlsx)"));
    dlg.setObjectName("ExcelDialog");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.selectFile(CBXReport->currentText() + QStringLiteral(".xlsx"));
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // Prepared only after a target is chosen, so cancelling the save dialog skips preparing.
    m_report->Prepare();
    const QString path = dlg.selectedFiles().first();
    if (m_report->ExportXlsx(path))
        Messages::info(QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)), window());
    else
        Messages::info(QStringLiteral("导出Excel失败：%1").arg(m_report->lastError()), window());
}

void TReportFormatList::BtnPrintClick()
{
    if (!loadChosen())
        return;
    // Prepared before printing, as with the Excel export.
    m_report->Prepare();
    m_report->Print(window());
}
