/*
 * Holds a report's template with its variable catalogue, the registered data sources and the
 * laid-out pages, and offers loading, saving, preparing and streaming. ReportVariables works on
 * the variables list of the Template it points at, so Report re-creates it whenever m_t is
 * replaced. Prepare and streamPages run Layouter on this report and read back the page model,
 * cancel flag and layout error.
 */
#include "Report.h"
#include "Layouter.h"
#include "Dataset.h"
#include "Expression.h"
#include <QFileInfo>

using namespace rpt;

// ---- variable catalogue ----

void ReportVariables::Clear()
{
    // Clears the template's variables as well as the catalogue's own category list.
    m_t->variables.clear();
    m_categories.clear();
}

void ReportVariables::AddCategory(const QString &title)
{
    // Categories keep insertion order; duplicates are ignored.
    if (!m_categories.contains(title))
        m_categories << title;
}

void ReportVariables::AddVariable(const QString &category, const QString &name, const QVariant &value)
{
    AddCategory(category);
    // Names are unique: an existing variable moves to the new category and takes the new value,
    // stored as text via toString.
    for (TemplateVariable &v : m_t->variables)
        if (v.name == name) {
            v.category = category;
            v.value = value.toString();
            return;
        }
    m_t->variables.append({category, name, value.toString()});
}

QStringList ReportVariables::categories() const
{
    // Registered categories come first, then any that appear only on variables, each once.
    QStringList out = m_categories;
    for (const TemplateVariable &v : m_t->variables)
        if (!out.contains(v.category))
            out << v.category;
    return out;
}

QStringList ReportVariables::names(const QString &category) const
{
    QStringList out;
    for (const TemplateVariable &v : m_t->variables)
        if (v.category == category)
            out << v.name;
    return out;
}

// First exact name match; nullopt tells a missing variable from one whose value is empty.
std::optional<QString> ReportVariables::value(const QString &name) const
{
    for (const TemplateVariable &v : m_t->variables)
        if (v.name == name)
            return v.value;
    return std::nullopt;
}

int ReportVariables::count() const { return int(m_t->variables.size()); }

// ---- report ----

Report::Report(QObject *parent) : QObject(parent) {}
Report::~Report() = default;

void Report::Clear()
{
    m_t.clear();
    // Re-points the catalogue at the cleared template and empties its category list.
    m_vars = ReportVariables(&m_t);
    m_pages.clear();
    m_error.clear();
    m_unshownLoadError.clear();
    m_fileName.clear();
    m_cancelled = false;
    m_layoutError.clear();
    m_layoutNote.clear();
}

bool Report::LoadFromFile(const QString &path)
{
    // Cleared first, so a failed load leaves an empty report; a missing file returns false with no
    // error text.
    Clear();
    if (!QFileInfo(path).isFile())
        return false;
    m_fileName = path;
    QString err;
    if (!loadTemplate(path, &m_t, &err)) {
        m_error = m_unshownLoadError = QStringLiteral("报表格式文件“%1”无法打开：%2")
                                           .arg(QFileInfo(path).fileName(), err);
        return false;
    }
    return true;
}

// The file name changes only when saving succeeds.
bool Report::SaveToFile(const QString &path)
{
    QString err;
    if (!saveTemplate(path, m_t, &err)) {
        m_error = err;
        return false;
    }
    m_fileName = path;
    return true;
}

void Report::setTemplate(const Template &t)
{
    m_t = t;
    m_vars = ReportVariables(&m_t);
    // Pages and layout messages described the old template; the file name and data sources are
    // kept.
    m_pages.clear();
    m_layoutError.clear();
    m_layoutNote.clear();
}

void Report::RegisterDataSource(const QString &userName, Dataset *data)
{
    // A name already registered gets its dataset replaced instead of a second entry.
    for (auto &s : m_sources)
        if (s.first == userName) {
            s.second = data;
            return;
        }
    m_sources.append({userName, data});
}

QStringList Report::dataSourceNames() const
{
    QStringList out;
    for (const auto &s : m_sources)
        out << s.first;
    return out;
}

Dataset *Report::dataSource(const QString &userName) const
{
    for (const auto &s : m_sources)
        if (s.first == userName)
            return s.second;
    return nullptr;
}

std::optional<QVariant> Report::requestValue(const QString &name) const
{
    // The request callback is asked first; only a result that tests false falls through to the
    // variable catalogue.
    if (m_request)
        if (auto v = m_request(name))
            return v;
    if (auto v = m_vars.value(name))
        return QVariant(*v);
    return std::nullopt;
}

const PageModel &Report::Prepare()
{
    Layouter::run(*this);
    return m_pages;
}

bool Report::streamPages(const PageSink &sink, int totalPages, bool sizesOnly)
{
    const bool accepted = Layouter::run(*this, &sink, totalPages, sizesOnly);
    // Success needs all three: not cancelled, no layout error, and Layouter's own result.
    return !m_cancelled && m_layoutError.isEmpty() && accepted;
}

bool Report::showsTotalPages() const
{
    for (const Band &b : m_t.bands)
        for (const ReportObject &o : b.objects) {
            if (o.kind != ObjectKind::Text && o.kind != ObjectKind::QrCode)
                continue;
            // compileText fills specs, which is not used here.
            QList<AggregateSpec> specs;
            for (const Segment &s : compileText(o.text, &specs).segments)
                if (s.kind == Segment::TotalPages)
                    return true;
        }
    return false;
}

QString Report::evaluate(const QString &text) { return Layouter::evaluate(*this, text); }
