/*
 * Builds the bid print dialog around a report format list. It shows the set's year and name and
 * gives the report the management list as its data source. The set's recorded outcomes are read
 * once, in the constructor, for the session's current set. Outcomes saved after that do not appear
 * until the dialog is opened again. Report variables are answered by frxReportBidGetValue, which
 * supplies the program name, the year and four outcome values of the management list's current
 * row.
 */
#include "BidPrint.h"
#include "Dataset.h"
#include "Session.h"
#include "Report.h"
#include "ReportFormatList.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

TFrmBidPrint::TFrmBidPrint(Session &session, Dataset *projects, QWidget *parent)
    : QDialog(parent), m_session(session), m_projects(projects),
      m_outcomes(OutcomeStore::outcomesOfSet(session.bids.id))
{
    setObjectName(QStringLiteral("FrmBidPrint"));
    setWindowTitle(QStringLiteral("投标项目打印"));
    Formats = TReportFormatList::Fill(this, QStringLiteral("B_Report"), QStringLiteral("BtnBidPrint"));
    GroupBox1 = Formats->AddGroupBox(QStringLiteral("打印信息"));
    auto *grid = new QGridLayout(GroupBox1);
    grid->setVerticalSpacing(10);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, GroupBox1);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label3 = label("Label3", QStringLiteral("项目年度："));
    Label4 = label("Label4", QStringLiteral("帐套名称："));
    lblname = label("lblname", QString());
    lblBuild = label("lblBuild", QString());
    TReportFormatList::AddLabelRows(grid, 0, {{Label3, lblname}, {Label4, lblBuild}});
    grid->setRowStretch(2, 1);
    connect(Formats->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the formats, the set, entry 0, the management list as the data source.
    Formats->FillReportList();
    // The labels read the session's year and name as they are now. They are not refreshed while
    // the dialog is open.
    ShowItemInfo();
    Formats->ChooseFirst();
    Report *report = Formats->report();
    // Without a management list, no data source is registered and the outcome variables come out
    // empty.
    if (projects)
        report->RegisterDataSource(QStringLiteral("frxDBDatasetBid"), projects);
    // Every variable the report asks for comes through frxReportBidGetValue.
    report->setValueRequest([this](const QString &name) { return frxReportBidGetValue(name); });
}

TFrmBidPrint::~TFrmBidPrint()
{
    delete Formats; // its report reads the management list: it goes first
}

void TFrmBidPrint::ShowItemInfo()
{
    lblname->setText(QString::number(m_session.bids.year) + QStringLiteral("年"));
    lblBuild->setText(m_session.bids.name);
}

std::optional<QVariant> TFrmBidPrint::frxReportBidGetValue(const QString &name) const
{
    if (name == QStringLiteral("{软件名称}"))
        return QVariant(QStringLiteral("Korvel介绍信管理软件"));
    if (name == QStringLiteral("{年度}"))
        return QVariant(m_session.bids.year);
    static const QStringList outcome = {QStringLiteral("{投标结果}"), QStringLiteral("{结果日期}"),
                                        QStringLiteral("{中标单位}"), QStringLiteral("{中标价}")};
    // The position in this list picks the value at the same position in values below, so the two
    // orders must match. For example, "{中标单位}" is at 2 and gets f.winner.
    if (const qsizetype at = outcome.indexOf(name); at >= 0) {
        // The project the layout is at; none recorded: empty.
        const OutcomeStore::OutcomeFacts f = m_projects && m_projects->Active() && !m_projects->IsEmpty()
            ? m_outcomes.value(m_projects->AsInteger(QStringLiteral("ID")))
            : OutcomeStore::OutcomeFacts{};
        // An invalid date and a NULL price print as empty text rather than as a null value.
        const QVariant values[] = {f.outcome,
                                   f.date.isValid() ? QVariant(f.date.toString(Qt::ISODate)) : QVariant(QString()),
                                   f.winner, f.price.isNull() ? QVariant(QString()) : f.price};
        return values[at];
    }
    // Names not handled above get no value from here.
    return std::nullopt;
}
