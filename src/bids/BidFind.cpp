#include "BidFind.h"
#include "ADOClass.h"
#include "Dialect.h"
#include "BidBuild.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "PubModule.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

TFrmBidFind *FrmBidFind = nullptr;

namespace {
// The field list, in order, with the column each entry searches.
const QList<std::pair<QString, QString>> &searchFields()
{
    static const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("工程名称"), QStringLiteral("ProjectName")},
        {QStringLiteral("建设单位"), QStringLiteral("BuildUnits")},
        {QStringLiteral("业务主办人"), QStringLiteral("Transactor")},
        {QStringLiteral("工程类型"), QStringLiteral("BuildType")},
        {QStringLiteral("资格后审编制人"), QStringLiteral("ZGHSR")},
        {QStringLiteral("商务标编制人"), QStringLiteral("SWBR")},
        {QStringLiteral("技术标编制人"), QStringLiteral("JSBR")},
        {QStringLiteral("备注"), QStringLiteral("Memo")},
    };
    return fields;
}
} // namespace

TFrmBidFind::TFrmBidFind(QWidget *parent) : QDialog(parent), ADOFind(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBidFind"), QStringLiteral("查找投标工程"), 760, 487);

    cxGridBidFind = FormUi::makeListGrid(this, QStringLiteral("cxGridBidFind"),
                                         BidColumns(QStringLiteral("cxGridTableBidFind"), 100),
                                         QStringLiteral("<当前无工程>"), ADOFind->Query);
    QStringList entries;
    for (const auto &f : searchFields())
        entries << f.first;
    static_cast<SearchPanel &>(*this) = makeSearchPanel(this, entries, cxGridBidFind);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(ChBDate, &QCheckBox::clicked, this, [this] { ChBDateClick(); });
    connect(cxGridBidFind, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidFindCellDblClick(row); });
    });
}

TFrmBidFind::~TFrmBidFind()
{
    delete cxGridBidFind;
    delete ADOFind;
    if (FrmBidFind == this)
        FrmBidFind = nullptr;
}

void TFrmBidFind::ChBDateClick() { dateBoxClicked(); }

void TFrmBidFind::BtnOKClick()
{
    const QString confirmed = QStringLiteral("Select * From B_BidList where ItemID=? and  BidAffirm=True");
    search(
        ADOFind->Query, QStringLiteral("满足你查找条件的投标项目没有找到？"),
        [&](const QDate &start, const QDate &end) {
            ADOFind->SetSQL(confirmed + QStringLiteral(" and BidDate>=? and BidDate<=? Order By BidDate,ID"),
                            {CurrentSession().bids.id, start.toString(Qt::ISODate), end.toString(Qt::ISODate)});
            ADOFind->Execute(ADOFind->GetSQL(), QStringLiteral("Search"));
        },
        [&](int field, const QString &pattern) {
            // The column comes from the fixed list; the keyword travels as a value.
            ADOFind->SetSQL(confirmed + QStringLiteral(" and ") + Dialect::like(searchFields().at(field).second),
                            {CurrentSession().bids.id, pattern});
            ADOFind->Execute(ADOFind->GetSQL(), QStringLiteral("Search"));
        });
}

void TFrmBidFind::cxGridTableBidFindCellDblClick(int row)
{
    Dataset *found = ADOFind->Query;
    if (row < 0 || row >= found->RecordCount() || !FrmBidBuild)
        return;
    // Locate moves only when the project is still listed; otherwise nothing moves.
    FrmBidBuild->BidList()->Locate(QStringLiteral("ID"), found->ValueAt(row, found->FieldIndex(QStringLiteral("ID"))));
}
