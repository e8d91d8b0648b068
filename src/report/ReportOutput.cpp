// Preview, printing and exports of a report.
#include "Exporters.h"
#include "Messages.h"
#include "Modal.h"
#include "PreviewWindow.h"
#include "Report.h"
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

// Lays r out while a progress dialog, created on the first progress call, shows rows done of
// total; it appears only if preparing lasts over 400 ms. Each call pumps pending non-input events
// so the dialog repaints, and returns whether it was cancelled, which the layout takes as a stop.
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
    // The callback captures progress by reference, so it is removed before that local goes out of
    // scope.
    r->setProgress({});
    delete progress;
    // A layout that stopped says why; the pages laid out so far still show.
    if (!r->layoutError().isEmpty())
        Messages::info(r->layoutError(), parent);
    else if (!r->layoutNote().isEmpty())
        Messages::info(r->layoutNote(), parent);
}

int Report::ShowReport(QWidget *parent)
{
    // A template that could not be read is reported once, then an empty report shows.
    if (!m_unshownLoadError.isEmpty()) {
        // Cleared before the message so a later preview or designer run does not show it again.
        const QString e = m_unshownLoadError;
        m_unshownLoadError.clear();
        Messages::info(e, parent);
    }
    // A preview always lays the report out afresh; the return value is the preview window's modal
    // result.
    rpt::prepareWithProgress(this, parent);
    rpt::PreviewWindow w(this, parent);
    return RunModal(&w);
}

bool Report::Print(QWidget *parent)
{
    // Pages a previous layout kept whole are printed as they are; a streamed or empty page model
    // is laid out again. A stored layout error is reported here because prepareWithProgress, which
    // would report it, did not run.
    if (!keptWhole())
        rpt::prepareWithProgress(this, parent); // says why when the layout stopped
    else if (!m_layoutError.isEmpty())
        Messages::info(m_layoutError, parent);
    if (!m_layoutError.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // max(1, …) keeps the dialog's range valid even when there are no pages.
    printer.setFromTo(1, std::max(1, m_pages.pageCount()));
    QPrintDialog dlg(&printer, parent);
    dlg.setObjectName("PrintDialog");
    dlg.setMinMax(1, std::max(1, m_pages.pageCount()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    if (RunModal(&dlg) != QDialog::Accepted)
        return false;
    // The dialog counts pages from 1 and printPages from 0: the range 2 to 5 becomes from 1 to 4.
    int from = 0, to = m_pages.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    rpt::printPages(this, &printer, from, to);
    return true;
}

bool Report::streamTo(const PageSink &write, const PageSink &survey)
{
    int total = 0;
    // With no survey, a sink that accepts every page only counts them. The sizes-only first pass
    // gives the page count, which the second pass fills in: 7 pages counted means each page shows
    // 7.
    if (survey || showsTotalPages()) {
        const bool counted = streamPages(
            survey ? survey : [](const rpt::PageModel &, const rpt::Page &) { return true; }, 0, true);
        if (!counted) {
            // A stopped layout overwrites m_error with its reason; a cancel or a refusing sink
            // leaves m_error as the sink set it.
            if (!m_layoutError.isEmpty())
                m_error = m_layoutError;
            return false;
        }
        total = m_pages.pageCount();
    }
    if (streamPages(write, total))
        return true;
    if (!m_layoutError.isEmpty())
        m_error = m_layoutError;
    return false;
}

// Exports write nothing from a layout that stopped short. Pages a preview laid out are
// exported as shown; otherwise the pages go straight to the file, never held all at once.

bool Report::exportKept(bool (*exporter)(const rpt::PageModel &, const QString &, QString *), const QString &path,
                        bool *ok)
{
    // False tells the caller it must stream the export itself; true means this call handled it and
    // *ok holds the result.
    if (!keptWhole())
        return false;
    if (!m_layoutError.isEmpty()) {
        m_error = m_layoutError;
        *ok = false;
    } else {
        *ok = exporter(m_pages, path, &m_error);
    }
    return true;
}

bool Report::writeFile(const QString &path, const std::function<bool(QIODevice *)> &write)
{
    // A QSaveFile destroyed without commit discards its temporary file, so a refused write or
    // failed commit leaves any existing file at path unchanged.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    // write is expected to have set m_error itself.
    if (!write(&f))
        return false; // the file is left as it was
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    return true;
}

bool Report::ExportPdf(const QString &path)
{
    bool ok = false;
    if (exportKept(&rpt::exportPdf, path, &ok))
        return ok;
    // The layout runs inside the write callback, so a stopped layout or a refused page leaves no
    // partial PDF.
    return writeFile(path, [&](QIODevice *f) {
        rpt::PdfStream pdf(f);
        return streamTo([&](const rpt::PageModel &m, const rpt::Page &page) { return pdf.add(m, page, &m_error); })
            && pdf.finish(&m_error);
    });
}

bool Report::ExportXlsx(const QString &path)
{
    bool ok = false;
    if (exportKept(&rpt::exportXlsx, path, &ok))
        return ok;
    // The workbook needs column edges from every page: the survey pass collects them into columns,
    // and the stream is created on the first page of the second pass, after the survey is
    // complete. It opens path itself rather than through writeFile.
    rpt::XlsxColumns columns;
    std::unique_ptr<rpt::XlsxStream> xlsx;
    const bool laidOut = streamTo(
        [&](const rpt::PageModel &m, const rpt::Page &page) {
            if (!xlsx)
                xlsx = std::make_unique<rpt::XlsxStream>(path, columns.edges());
            return xlsx->add(m, page, &m_error);
        },
        [&](const rpt::PageModel &, const rpt::Page &page) {
            columns.add(page);
            return true;
        });
    if (!laidOut)
        return false;
    // A report that yielded no pages still gets its workbook created before finishing.
    if (!xlsx)
        xlsx = std::make_unique<rpt::XlsxStream>(path, columns.edges());
    return xlsx->finish(&m_error);
}

bool Report::ExportRtf(const QString &path)
{
    bool ok = false;
    if (exportKept(&rpt::exportRtf, path, &ok))
        return ok;
    return writeFile(path, [&](QIODevice *f) {
        // The RTF stream takes the template's page setup.
        rpt::RtfStream rtf(f, m_t.page);
        return streamTo([&](const rpt::PageModel &m, const rpt::Page &page) { return rtf.add(m, page, &m_error); })
            && rtf.finish(&m_error);
    });
}
