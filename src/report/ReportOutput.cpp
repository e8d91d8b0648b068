// Preview, printing and exports of a report.
#include "Exporters.h"
#include "Messages.h"
#include "Modal.h"
#include "PreviewWindow.h"
#include "Report.h"
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

void rpt::prepareWithProgress(Report *r, QWidget *parent)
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
    // A layout that stopped says why; the pages laid out so far still show.
    if (!r->layoutError().isEmpty())
        Messages::info(r->layoutError(), parent);
    else if (!r->layoutNote().isEmpty())
        Messages::info(r->layoutNote(), parent);
}

namespace {

// Exports write nothing from a layout that stopped short.
bool preparedWhole(Report *r, const rpt::PageModel &pages, QString *error)
{
    if (pages.pages.isEmpty())
        r->Prepare();
    if (r->layoutError().isEmpty())
        return true;
    *error = r->layoutError();
    return false;
}
} // namespace

int Report::ShowReport(QWidget *parent)
{
    // A template that could not be read is reported once, then an empty report shows.
    if (!m_unshownLoadError.isEmpty()) {
        const QString e = m_unshownLoadError;
        m_unshownLoadError.clear();
        Messages::info(e, parent);
    }
    rpt::prepareWithProgress(this, parent);
    rpt::PreviewWindow w(this, parent);
    return RunModal(&w);
}

bool Report::Print(QWidget *parent)
{
    if (m_pages.pages.isEmpty())
        rpt::prepareWithProgress(this, parent); // says why when the layout stopped
    else if (!m_layoutError.isEmpty())
        Messages::info(m_layoutError, parent);
    if (!m_layoutError.isEmpty())
        return false;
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
    if (!preparedWhole(this, m_pages, &m_error))
        return false;
    return rpt::exportPdf(m_pages, path, &m_error);
}

bool Report::ExportXlsx(const QString &path)
{
    if (!preparedWhole(this, m_pages, &m_error))
        return false;
    return rpt::exportXlsx(m_pages, path, &m_error);
}

bool Report::ExportRtf(const QString &path)
{
    if (!preparedWhole(this, m_pages, &m_error))
        return false;
    return rpt::exportRtf(m_pages, path, &m_error);
}
