#pragma once
#include "PageModel.h"
#include "ReportTemplate.h"
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

class Dataset;
class QIODevice;
class QWidget;

// The variable catalogue of a report: the template's own variable list, by category.
// Printing windows rebuild it for the designer; a name the value request leaves
// unanswered is looked up here.
class ReportVariables {
public:
    explicit ReportVariables(rpt::Template *t) : m_t(t) {}
    void Clear();
    void AddCategory(const QString &title);
    void AddVariable(const QString &category, const QString &name, const QVariant &value = QString());
    QStringList categories() const;
    QStringList names(const QString &category) const;
    std::optional<QString> value(const QString &name) const;
    int count() const;

private:
    rpt::Template *m_t;
    QStringList m_categories;
};

class Report : public QObject {
    Q_OBJECT
public:
    // name → value, or nullopt for "not mine": the template's variable list answers then.
    using ValueRequest = std::function<std::optional<QVariant>(const QString &name)>;
    // Called while preparing: rows done, rows in all; false cancels.
    using Progress = std::function<bool(int done, int total)>;

    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Drops the template, its variables and the prepared pages. Data sources and the
    // value request belong to the host and stay.
    void Clear();
    // A missing file loads nothing and leaves lastError() empty; a file that is not a
    // template of ours (damaged, foreign, newer) loads nothing and sets lastError().
    bool LoadFromFile(const QString &path);
    bool SaveToFile(const QString &path);
    QString lastError() const { return m_error; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path) { m_fileName = path; }

    void RegisterDataSource(const QString &userName, Dataset *data);
    QStringList dataSourceNames() const;
    Dataset *dataSource(const QString &userName) const;

    void setValueRequest(ValueRequest fn) { m_request = std::move(fn); }
    ReportVariables &Variables() { return m_vars; }

    rpt::Template &templ() { return m_t; }
    const rpt::Template &templ() const { return m_t; }
    void setTemplate(const rpt::Template &t);

    // Lays the report out afresh into pages.
    const rpt::PageModel &Prepare();
    // Takes each finished page of a streamed layout; false stops the layout (the output failed).
    using PageSink = std::function<bool(const rpt::PageModel &model, const rpt::Page &page)>;
    // Lays the report out afresh handing each page to sink as it is finished, keeping none:
    // prepared() then holds the page sizes and the outline (streamed set). totalPages > 0
    // fills "total pages" in every page before it is handed over. sizesOnly leaves empty
    // the texts that cannot move anything (enough to count pages or see where texts sit).
    // False when the layout stopped short or the sink refused a page.
    bool streamPages(const PageSink &sink, int totalPages = 0, bool sizesOnly = false);
    // Some text shows the total page count: a streamed output counts the pages first.
    bool showsTotalPages() const;
    const rpt::PageModel &prepared() const { return m_pages; }
    void setProgress(Progress p) { m_progress = std::move(p); }
    bool cancelled() const { return m_cancelled; }
    // Why the last layout stopped before its end (a band no page can take, a runaway
    // page count); empty when it ran through or was cancelled.
    QString layoutError() const { return m_layoutError; }
    // What the last layout could not put on paper (objects placed off the page); the
    // report is complete otherwise. The preview shows it.
    QString layoutNote() const { return m_layoutNote; }

    // Modal preview (through RunModal). Shows a pending load error once first.
    int ShowReport(QWidget *parent = nullptr);
    // The system print dialog, then the printer.
    bool Print(QWidget *parent = nullptr);
    bool ExportPdf(const QString &path);
    bool ExportXlsx(const QString &path);
    bool ExportRtf(const QString &path);
    // The designer, modal through RunModal; saves to the loaded file.
    int Design(QWidget *parent = nullptr);

    // Evaluates one expression text against the current rows (designer, tests).
    QString evaluate(const QString &text);

private:
    friend class Layouter;
    friend class ReportVariables;
    std::optional<QVariant> requestValue(const QString &name) const;
    // Pages of the last layout that an output can take as they are.
    bool keptWhole() const { return !m_pages.pages.isEmpty() && !m_pages.streamed; }
    // Lays the report out for an output that takes one page at a time: a first pass lets
    // survey see every page, or counts the pages when a text shows their total; the second
    // hands each page to write. False with lastError() set when the layout stopped short
    // or the output failed.
    bool streamTo(const PageSink &write, const PageSink &survey = {});
    // Exports the kept pages with exporter when there are any (*ok: its result); false when
    // the report has to be laid out for the export.
    bool exportKept(bool (*exporter)(const rpt::PageModel &, const QString &, QString *), const QString &path,
                    bool *ok);
    // The file at path appears only when write succeeds (and then whole).
    bool writeFile(const QString &path, const std::function<bool(QIODevice *)> &write);

    rpt::Template m_t;
    ReportVariables m_vars{&m_t};
    rpt::PageModel m_pages;
    QString m_error;
    QString m_unshownLoadError; // shown once by the next preview or designer
    QString m_fileName;
    QList<std::pair<QString, QPointer<Dataset>>> m_sources;
    ValueRequest m_request;
    Progress m_progress;
    bool m_cancelled = false;
    QString m_layoutError;
    QString m_layoutNote;
};
