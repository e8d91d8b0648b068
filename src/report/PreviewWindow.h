#pragma once
#include <QDialog>
#include <QList>

class Report;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class QPrinter;

namespace rpt {
class PageView;

// The preview of a prepared report: zoom, page navigation, find, outline, page
// setup, print and export. Opens at 100 %.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(Report *report, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    int pageCount() const;
    double zoom() const { return m_zoom; }
    void setZoom(double z);
    void fitWidth();
    void fitPage();
    void showPage(int page);
    // Finds text from the current match on; returns false when there is none.
    bool findNext(const QString &text);
    bool findPrevious(const QString &text);
    void pageSetup();
    void print();
    void exportTo(const QString &kind); // "pdf", "xlsx", "rtf"
    void reprepare();

private:
    void updateView();
    bool find(const QString &text, int direction);
    Report *m_report;
    PageView *m_view;
    QScrollArea *m_scroll;
    QComboBox *m_zoomBox;
    QSpinBox *m_pageSpin;
    QLabel *m_pageLabel;
    QLineEdit *m_find;
    QLabel *m_status;
    QTreeWidget *m_outline;
    int m_page = 0;
    double m_zoom = 1.0;
    QList<std::pair<int, int>> m_matches; // (page, item)
    int m_match = -1;
    QString m_matchText;
};

// Prints pages from..to (0-based, inclusive) of the prepared report.
void printPages(Report *report, QPrinter *printer, int from, int to);
// Lays the report out with a progress window (cancel button) for long reports, then
// says why when the layout stopped or left objects off the paper.
void prepareWithProgress(Report *r, QWidget *parent);
} // namespace rpt
