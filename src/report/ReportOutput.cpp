// Preview, printing and exports of a report.
#include "Exporters.h"
#include "Messages.h"
#include "Modal.h"
#include "PreviewWindow.h"
#include "Report.h"
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {
// Prepares with a progress window and a cancel button for long reports.
void prepareWithProgress(Report *r, QWidget *parent)
{
    QProgressDialog *progress = nullptr;
    r->setProgress([&](int done, int total) {
        if (!progress) {
            progress = new QProgressDialog(QStringLiteral("正在准备报表..."), QStringLiteral("取消"), 0, total, parent);
            progress->setObjectName("ReportProgress");
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(400);
        }
        progress->setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !progress->wasCanceled();
    });
    r->Prepare();
    r->setProgress({});
    delete progress;
}
} // namespace

int Report::ShowReport(QWidget *parent)
{
    // A template that could not be read is reported once, then an empty report shows.
    if (!m_error.isEmpty()) {
        const QString e = m_error;
        m_error.clear();
        Messages::info(e, parent);
    }
    prepareWithProgress(this, parent);
    rpt::PreviewWindow w(this, parent);
    return RunModal(&w);
}

bool Report::Print(QWidget *parent)
{
    if (m_pages.pages.isEmpty())
        prepareWithProgress(this, parent);
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, std::max(1, m_pages.pageCount()));
    QPrintDialog dlg(&printer, parent);
    dlg.setObjectName("PrintDialog");
    dlg.setMinMax(1, std::max(1, m_pages.pageCount()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    if (RunModal(&dlg) != QDialog::Accepted)
        return false;
    int from = 0, to = m_pages.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    rpt::printPages(this, &printer, from, to);
    return true;
}

bool Report::ExportPdf(const QString &path)
{
    if (m_pages.pages.isEmpty())
        Prepare();
    return rpt::exportPdf(m_pages, path, &m_error);
}

bool Report::ExportXlsx(const QString &path)
{
    if (m_pages.pages.isEmpty())
        Prepare();
    return rpt::exportXlsx(m_pages, path, &m_error);
}

bool Report::ExportRtf(const QString &path)
{
    if (m_pages.pages.isEmpty())
        Prepare();
    return rpt::exportRtf(m_pages, path, &m_error);
}
