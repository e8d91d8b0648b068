#pragma once
#include "Report.h"

// Lays a report's template out into pages. A friend of Report: it fills the report's
// pages and sets its cancel flag and layout messages.
class Layouter {
public:
    // Lays r out afresh. Without a sink every page is kept in r.prepared(); with one each
    // finished page goes to it and only the page sizes are kept; pagesKnown > 0 is the page
    // count a first pass found; sizesOnly skips the texts that cannot move anything.
    // False when the sink refused a page.
    static bool run(Report &r, const Report::PageSink *sink = nullptr, int pagesKnown = 0, bool sizesOnly = false);
    // One expression text evaluated against the current rows.
    static QString evaluate(Report &r, const QString &text);

private:
    class Run; // the state of one layout
};
