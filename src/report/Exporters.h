#pragma once
#include "PageModel.h"
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <memory>

class QIODevice;

namespace rpt {
bool exportPdf(const PageModel &m, QIODevice *device, QString *error);
bool exportPdf(const PageModel &m, const QString &path, QString *error);
// One sheet row per printed row; numbers stay numbers; a text over several columns merges them.
bool exportXlsx(const PageModel &m, const QString &path, QString *error);
QByteArray rtfDocument(const PageModel &m);
bool exportRtf(const PageModel &m, const QString &path, QString *error);

// The same outputs taking one page at a time, so a long report never has to be held
// whole. m gives the fonts and images the pages refer to.
class PdfStream {
public:
    explicit PdfStream(QIODevice *device);
    bool add(const PageModel &m, const Page &page, QString *error);
    bool finish(QString *error);

private:
    bool begin(QString *error);
    QPdfWriter m_writer;
    QPainter m_painter;
    std::unique_ptr<PagePainter> m_draw; // kept from page to page
    bool m_begun = false;
};

// Excel columns come from the text edges of every page, so the pages are seen twice:
// first by XlsxColumns, then written by XlsxStream.
class XlsxColumns {
public:
    void add(const Page &page);
    QList<int> edges() const; // half millimetres, ascending

private:
    QSet<int> m_edges;
};

class XlsxStream {
public:
    XlsxStream(const QString &path, const QList<int> &edges);
    ~XlsxStream();
    bool add(const PageModel &m, const Page &page, QString *error);
    bool finish(QString *error);

private:
    struct State;
    std::unique_ptr<State> d;
};

// Writes the document to device piece by piece: the opening from the page setup, each
// page, then the close.
class RtfStream {
public:
    RtfStream(QIODevice *device, const PageSetup &setup);
    bool add(const PageModel &m, const Page &page, QString *error);
    bool finish(QString *error);

private:
    bool write(const QByteArray &bytes, QString *error);
    QIODevice *m_device;
    PageSetup m_setup;
    bool m_first = true;
};
} // namespace rpt
