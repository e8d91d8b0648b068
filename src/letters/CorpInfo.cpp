/*
 * A company picker dialog. The constructor lays out a one-column grid on CorpName, opens the
 * companies through LetterSetStore into the dialog's own query, and binds the grid to that query.
 * 确定 hands the query to the set editor's showCompany and closes with accept. 取消 rejects without
 * touching the editor. The query belongs to this dialog and lives until the destructor.
 */
#include "CorpInfo.h"
#include "ADOClass.h"
#include "AddRefItem.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "LetterSetStore.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmCorpInfo::TFrmCorpInfo(TFrmAddRefItem &editor, QWidget *parent)
    : QDialog(parent), m_editor(editor), ADOCorp(new TADOClass)
{
    setObjectName(QStringLiteral("FrmCorpInfo"));
    setWindowTitle(QStringLiteral("公司资料"));
    // A fixed-size dialog with only a title and a close button, so it has no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(347, 394);

    cxGridCorp = new DataGrid(this);
    cxGridCorp->setObjectName(QStringLiteral("cxGridCorp"));
    GridColumn name;
    name.name = QStringLiteral("cxGridTableCorpColCorpName");
    name.field = QStringLiteral("CorpName");
    name.caption = QStringLiteral("公司名称");
    name.width = 300;
    cxGridCorp->setColumns({name});
    // The single column stretches across the grid's width instead of keeping its 300.
    cxGridCorp->setColumnsFillWidth(true);
    cxGridCorp->setEmptyText(QStringLiteral("<无数据>"));
    cxGridCorp->setRowHeight(19);
    FormUi::layoutListDialog(this, QStringLiteral(":/images/ref-letter.svg"),
                             QStringLiteral("此处可以调用你所需要的公司资料。"), cxGridCorp, QStringLiteral("确定"),
                             QStringLiteral("取消"), &BtnOK, &BtnCancel);

    // The companies are opened before the grid is bound, so the grid shows them from its first
    // paint.
    LetterSetStore::openCompanies(*ADOCorp);
    cxGridCorp->setDataSet(ADOCorp->Query);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TFrmCorpInfo::~TFrmCorpInfo()
{
    // The grid goes first, then the query it reads from.
    delete cxGridCorp;
    delete ADOCorp;
}

// The editor receives the query itself and reads the company from it.
void TFrmCorpInfo::BtnOKClick()
{
    // With no company rows every field reads empty, and so is emptied.
    m_editor.showCompany(ADOCorp->Query);
    accept();
}
