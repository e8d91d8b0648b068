/*
 * A print dialog for introduction letters. The constructor opens the set's company row into
 * ADOCorp and the set's letters by handler into ADOGroup. It registers the register's own letters
 * dataset and ADOGroup as report data sources, and it installs frxReportRefGetValue as the value
 * request. Prior and next move that shared dataset, so the register and every report see the same
 * current letter, and ShowCurrentLetter refreshes the three labels after each move. Before a
 * report runs, BuildReportVariables rebuilds the variable list from LetterReportVariables, and
 * frxReportRefGetValue answers each name from the company row, the current letter, or values
 * derived from them.
 */
#include "Print.h"
#include "Readability.h"
#include "ADOClass.h"
#include "ChineseWording.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormatFloat.h"
#include "LetterKeys.h"
#include "LetterSetStore.h"
#include "LetterStore.h"
#include "Report.h"
#include "Session.h"
#include "ReportFormatList.h"
#include "UserError.h"
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

// The categories and names that BuildReportVariables gives the report's variable list. Each name
// here has an answer in frxReportRefGetValue.
const QList<std::pair<QString, QStringList>> &LetterReportVariables()
{
    // Built once on first call and shared afterwards; callers get a reference to it.
    static const QList<std::pair<QString, QStringList>> vars = {
        {QStringLiteral(" 公司信息变量"),
         {QStringLiteral("{公司名称}"), QStringLiteral("{公司电话}"), QStringLiteral("{传真}"),
          QStringLiteral("{公司地址}"), QStringLiteral("{编号简称}"), QStringLiteral("{法人姓名}")}},
        {QStringLiteral(" 介络信报表变量"),
         {QStringLiteral("{介绍信编号}"),   QStringLiteral("{建设单位}"),     QStringLiteral("{工程名称}"),
          QStringLiteral("{介绍人}"),       QStringLiteral("{介绍人数}"),     QStringLiteral("{介绍人电话}"),
          QStringLiteral("{介绍信状态}"),   QStringLiteral("{审批人}"),       QStringLiteral("{开具日期大写}"),
          QStringLiteral("{作废日期大写}"), QStringLiteral("{开具日期小写}"), QStringLiteral("{作废日期小写}"),
          QStringLiteral("{有效期}"),       QStringLiteral("{工程类型}"),     QStringLiteral("{项目经理}"),
          QStringLiteral("{招标公告}"),     QStringLiteral("{招标代理}"),     QStringLiteral("{申请单位}"),
          QStringLiteral("{业务主办人}"),   QStringLiteral("{主办人电话}"),   QStringLiteral("{报名地址}"),
          QStringLiteral("{报名费}"),       QStringLiteral("{其他费}"),       QStringLiteral("{金额小写}"),
          QStringLiteral("{金额大写}"),     QStringLiteral("{委托人}"),       QStringLiteral("{委托人身份证号}"),
          QStringLiteral("{备注}"),         QStringLiteral("{二维码}")}},
    };
    return vars;
}

namespace {
QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent, bool glyphRight = false)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (glyphRight)
        b->setLayoutDirection(Qt::RightToLeft);
    return b;
}

// Reads a stored date; empty or unreadable text gives an invalid date.
QDate dateOf(const Dataset *d, const char *field)
{
    // A null dataset, a closed one or one with no rows all give an invalid date, so the caller can
    // pass nullptr when it has no letter.
    return d && d->Active() && d->RecordCount() > 0 ? d->AsDate(QString::fromLatin1(field)) : QDate();
}
} // namespace

TFrmPrint::TFrmPrint(Session &session, Dataset *letters, std::function<void()> modify, QWidget *parent)
    : QDialog(parent), m_letters(letters), m_modify(std::move(modify)), ADOCorp(new TADOClass), ADOGroup(new TADOClass)
{
    setObjectName(QStringLiteral("FrmPrint"));
    setWindowTitle(QStringLiteral("介绍信打印"));
    // The format list builds the window's report-format part, and the print-condition group box
    // below is added into it.
    Formats = TReportFormatList::Fill(this, QStringLiteral("R_Report"), QStringLiteral("BtnPrint"));
    GroupBox1 = Formats->AddGroupBox(QStringLiteral("打印条件"));
    auto *grid = new QGridLayout(GroupBox1);
    BtnPrior = button(QStringLiteral("BtnPrior"), QStringLiteral("上一条"), GroupBox1);
    BtnNext = button(QStringLiteral("BtnNext"), QStringLiteral("下一条"), GroupBox1, true);
    BtnModifiy = button(QStringLiteral("BtnModifiy"), QStringLiteral("修  改"), GroupBox1, true);
    BtnPrior->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    BtnNext->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    BtnModifiy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnPrior);
    buttons->addWidget(BtnNext);
    buttons->addStretch(1);
    buttons->addWidget(BtnModifiy);
    grid->addLayout(buttons, 0, 0, 1, 2);

    Label2 = label(QStringLiteral("Label2"), QStringLiteral("当前打印介绍信"), GroupBox1);
    // The heading gets at least the height its text needs in its font, as Readability measures it.
    Label2->setMinimumHeight(Readability::inkHeight(Label2->font(), Label2->text()));
    auto *line = new QFrame(GroupBox1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *heading = new QHBoxLayout;
    heading->addWidget(Label2);
    heading->addWidget(line, 1);
    grid->addLayout(heading, 1, 0, 1, 2);

    Label3 = label(QStringLiteral("Label3"), QStringLiteral("工程名称："), GroupBox1);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("建设单位："), GroupBox1);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("兹介绍人："), GroupBox1);
    lblname = label(QStringLiteral("lblname"), QString(), GroupBox1);
    lblBuild = label(QStringLiteral("lblBuild"), QString(), GroupBox1);
    lbluser = label(QStringLiteral("lbluser"), QString(), GroupBox1);
    // Caption and value labels go in pairs, one pair per row from row 2, below the buttons and the
    // heading.
    TReportFormatList::AddLabelRows(grid, 2, {{Label3, lblname}, {Label4, lblBuild}, {Label5, lbluser}});

    onSignal(BtnPrior, &QPushButton::clicked, this, [this] { BtnPriorClick(); });
    onSignal(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    onSignal(BtnModifiy, &QPushButton::clicked, this, [this] { BtnModifiyClick(); });
    connect(Formats->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: company details, the set's letters by handler and date, the formats.
    LetterSetStore::openCompany(*ADOCorp, session.letters.id);
    // ADOGroup is opened here and registered as frxDBDatasetGroup below.
    LetterStore::openByHandler(*ADOGroup, session.letters.id);
    Formats->FillReportList();
    // The labels show the letter the register already has as current, before any format is chosen.
    ShowCurrentLetter();
    Formats->ChooseFirst();

    Report *report = Formats->report();
    // The report reads the register's dataset directly, so printing follows its current record,
    // not a copy.
    report->RegisterDataSource(QStringLiteral("frxDBDatasetRef"), m_letters);
    report->RegisterDataSource(QStringLiteral("frxDBDatasetGroup"), ADOGroup->Query);
    report->setValueRequest([this](const QString &name) { return frxReportRefGetValue(name); });
    // The variable list is rebuilt before each report, not once here.
    Formats->beforeReport = [this] { BuildReportVariables(); };
}

TFrmPrint::~TFrmPrint()
{
    // The report's data sources point into these queries: the list goes first.
    delete Formats;
    delete ADOGroup;
    delete ADOCorp;
}

void TFrmPrint::ShowCurrentLetter()
{
    const Dataset *d = m_letters;
    // With no dataset, a closed one or no rows, all three labels are emptied.
    const bool any = d && d->Active() && d->RecordCount() > 0;
    lblname->setText(any ? d->AsString(QStringLiteral("ProjectName")) : QString());
    lblBuild->setText(any ? d->AsString(QStringLiteral("BuildUnits")) : QString());
    lbluser->setText(any ? d->AsString(QStringLiteral("Introducer")) : QString());
}

void TFrmPrint::BtnPriorClick()
{
    // The move is on the register's dataset, so the labels must be reread afterwards.
    m_letters->Prior();
    ShowCurrentLetter();
}

void TFrmPrint::BtnNextClick()
{
    m_letters->Next();
    ShowCurrentLetter();
}

// The register's command runs here; this window does no editing itself.
void TFrmPrint::BtnModifiyClick() { m_modify(); }

void TFrmPrint::BuildReportVariables()
{
    ReportVariables &vars = Formats->report()->Variables();
    // The list is cleared first, so rebuilding never duplicates a category or name.
    vars.Clear();
    for (const auto &[category, names] : LetterReportVariables()) {
        vars.AddCategory(category);
        for (const QString &name : names)
            vars.AddVariable(category, name, QString());
    }
}

// Lookup order: the fixed software name first, then the company names, then the letter fields,
// then the code, dates, validity and amounts. Any other name returns nullopt, which leaves it to
// the report.
std::optional<QVariant> TFrmPrint::frxReportRefGetValue(const QString &name) const
{
    static const QHash<QString, QString> company = {
        {QStringLiteral("{公司名称}"), QStringLiteral("CorpName")},
        {QStringLiteral("{编号简称}"), QStringLiteral("RefCodeShort")},
        {QStringLiteral("{公司电话}"), QStringLiteral("CorpTel")},
        {QStringLiteral("{传真}"), QStringLiteral("CorpFax")},
        {QStringLiteral("{公司地址}"), QStringLiteral("CorpAddress")},
        {QStringLiteral("{法人姓名}"), QStringLiteral("LicenceName")},
    };
    static const QHash<QString, QString> letter = {
        {QStringLiteral("{介绍信编号}"), QStringLiteral("RefNumber")},
        {QStringLiteral("{建设单位}"), QStringLiteral("BuildUnits")},
        {QStringLiteral("{工程名称}"), QStringLiteral("ProjectName")},
        {QStringLiteral("{介绍人}"), QStringLiteral("Introducer")},
        {QStringLiteral("{介绍人数}"), QStringLiteral("IntUserCount")},
        {QStringLiteral("{介绍人电话}"), QStringLiteral("IntContact")},
        {QStringLiteral("{审批人}"), QStringLiteral("Auditing")},
        {QStringLiteral("{介绍信状态}"), QStringLiteral("Status")},
        {QStringLiteral("{项目经理}"), QStringLiteral("XMJL")},
        {QStringLiteral("{工程类型}"), QStringLiteral("BuildType")},
        {QStringLiteral("{招标公告}"), QStringLiteral("Affiche")},
        {QStringLiteral("{招标代理}"), QStringLiteral("Supply")},
        {QStringLiteral("{申请单位}"), QStringLiteral("AppUnit")},
        {QStringLiteral("{业务主办人}"), QStringLiteral("Transactor")},
        {QStringLiteral("{主办人电话}"), QStringLiteral("TraTel")},
        {QStringLiteral("{报名地址}"), QStringLiteral("SignUpAddres")},
        {QStringLiteral("{报名费}"), QStringLiteral("SignUpCost")},
        {QStringLiteral("{其他费}"), QStringLiteral("ElseCost")},
        {QStringLiteral("{委托人}"), QStringLiteral("ArtPerson")},
        {QStringLiteral("{委托人身份证号}"), QStringLiteral("ArtCardCode")},
        {QStringLiteral("{备注}"), QStringLiteral("Memo")},
    };
    if (name == QStringLiteral("{软件名称}"))
        return QVariant(QStringLiteral("Korvel介绍信管理软件"));
    const Dataset *corp = ADOCorp->Query;
    const bool haveCorp = corp->Active() && corp->RecordCount() > 0;
    // A company name with no company row gives empty text, not nullopt, so the report still treats
    // the name as answered.
    if (auto it = company.constFind(name); it != company.constEnd())
        return QVariant(haveCorp ? corp->AsString(*it) : QString());

    const Dataset *d = m_letters;
    const bool haveLetter = d && d->Active() && d->RecordCount() > 0;
    if (auto it = letter.constFind(name); it != letter.constEnd())
        return QVariant(haveLetter ? d->AsString(*it) : QString());

    // Both dates are read once here; with no letter they stay invalid, and every date variable
    // below then gives empty text.
    const QDate start = dateOf(haveLetter ? d : nullptr, "DateStart");
    const QDate end = dateOf(haveLetter ? d : nullptr, "DateEnd");
    if (name == QStringLiteral("{二维码}")) {
        // With no letter there is nothing to sign, so the code prints empty.
        if (!haveLetter)
            return QVariant(QString());
        LetterSeal::Fields f;
        f.company = haveCorp ? corp->AsString(QStringLiteral("CorpName")) : QString();
        f.setId = d->AsInteger(QStringLiteral("ItemID"));
        f.number = d->AsInteger(QStringLiteral("RefNumber"));
        f.project = d->AsString(QStringLiteral("ProjectName"));
        f.person = d->AsString(QStringLiteral("Introducer"));
        f.issued = start;
        f.lapses = end;
        try {
            // The code signs the set id, the letter number, the project, the introducer, the
            // company name and both dates with the signing key.
            return QVariant(LetterSeal::Sign(f, LetterKeys::signingKey()));
        } catch (const UserError &) {
            return QVariant(QString()); // no key to sign with: the letter prints without its code
        }
    }
    const auto longDate = [](const QDate &date) {
        // For example, 2009-12-31 gives 2009年12月31日, with two-digit month and day.
        return date.isValid() ? date.toString(QStringLiteral("yyyy年MM月dd日")) : QString();
    };
    if (name == QStringLiteral("{开具日期大写}"))
        return QVariant(DateToChinese(start));
    if (name == QStringLiteral("{作废日期大写}"))
        return QVariant(DateToChinese(end));
    if (name == QStringLiteral("{开具日期小写}"))
        return QVariant(longDate(start));
    if (name == QStringLiteral("{作废日期小写}"))
        return QVariant(longDate(end));
    if (name == QStringLiteral("{有效期}"))
        return QVariant(start.isValid() && end.isValid() ? QString::number(std::llabs(start.daysTo(end))) : QString());
    if (name == QStringLiteral("{金额小写}") || name == QStringLiteral("{金额大写}")) {
        bool ok = false;
        // The amount is CountCost read as text. For example, " 1001 " is trimmed and read as 1001,
        // which 金额大写 words as 壹仟零壹元整.
        double amount = haveLetter ? d->AsString(QStringLiteral("CountCost")).trimmed().toDouble(&ok) : 0.0;
        if (!ok)
            amount = 0.0;
        if (name == QStringLiteral("{金额小写}"))
            return QVariant(FormatFloat(QStringLiteral("0.00"), amount));
        // An amount AmountToChinese cannot word also gives empty text, because ok is not asked for
        // here.
        return QVariant(AmountToChinese(amount));
    }
    return std::nullopt;
}
