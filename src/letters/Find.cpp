/*
 * A letter search dialog over the open set. The constructor builds a result grid bound to
 * ADOFind's query and fills the SearchPanel base with the field list, the OK button and the date
 * box. BtnOKClick gives search two callbacks: one opens the letters issued between two dates, and
 * the other opens the letters whose chosen column matches a pattern. Either way the results land
 * in ADOFind's query and so in the grid. A double click moves the register's letters dataset to
 * the clicked letter's RefNumber.
 */
#include "Find.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "LetterRules.h"
#include "LetterStore.h"
#include "Referral.h"
#include "Session.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

TFrmFind::TFrmFind(Session &session, Dataset *letters, QWidget *parent)
    : QDialog(parent), m_session(session), m_letters(letters), ADOFind(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmFind"), QStringLiteral("查找介绍信"), 646, 487);

    cxGridFind = FormUi::makeListGrid(this, QStringLiteral("cxGridFind"),
                                      LetterColumns(QStringLiteral("cxGridTableFind"), false),
                                      QStringLiteral("<当前无介绍信>"), ADOFind->Query);
    // The returned panel is copied into this object's SearchPanel part, so BtnOK, ChBDate and
    // ComBoxZD used below are that panel's widgets.
    static_cast<SearchPanel &>(*this) = makeSearchPanel(
        this,
        {QStringLiteral("工程名称"), QStringLiteral("建设单位"), QStringLiteral("介绍人"), QStringLiteral("审批人"),
         QStringLiteral("项目经理"), QStringLiteral("工程类型"), QStringLiteral("申请单位"),
         QStringLiteral("业务主办人"), QStringLiteral("委托人"), QStringLiteral("备注")},
        cxGridFind);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(ChBDate, &QCheckBox::clicked, this, [this] { ChBDateClick(); });
    connect(cxGridFind, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        // Anything the handler throws goes through ErrorHandler instead of leaving the Qt slot.
        ErrorHandler::guarded([=, this] { cxGridTableFindCellDblClick(row); });
    });
}

TFrmFind::~TFrmFind()
{
    delete cxGridFind;
    delete ADOFind;
}

// The date box's handling is SearchPanel's own.
void TFrmFind::ChBDateClick() { dateBoxClicked(); }

void TFrmFind::BtnOKClick()
{
    // search picks the callback to run; the message is its text for when nothing matches.
    search(
        ADOFind->Query, QStringLiteral("满足你查找条件的介绍信没有找到？"),
        [this](const QDate &start, const QDate &end) {
            // The range is limited to the open set's id, so other sets' letters never appear.
            LetterStore::openIssuedBetween(*ADOFind, m_session.letters.id, start, end);
        },
        [this](int field, const QString &pattern) {
            // The column comes from the fixed list; the keyword travels as a value.
            const QString column = LetterRules::SearchColumn(ComBoxZD->itemText(field));
            LetterStore::openMatching(*ADOFind, m_session.letters.id, column, pattern);
        });
}

void TFrmFind::cxGridTableFindCellDblClick(int row)
{
    Dataset *found = ADOFind->Query;
    // A row outside 0..RecordCount()-1, such as -1, is ignored.
    if (row < 0 || row >= found->RecordCount())
        return;
    // The number is read from the clicked row, not from the query's current record.
    const QVariant number = found->ValueAt(row, found->FieldIndex(QStringLiteral("RefNumber")));
    // Locate moves only when it finds the letter; otherwise the register stays put.
    m_letters->Locate(QStringLiteral("RefNumber"), number);
}
