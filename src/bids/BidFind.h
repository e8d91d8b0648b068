#pragma once
#include "SearchPanel.h"
#include <QDialog>

class DataGrid;
class TADOClass;

// Bid search: the confirmed projects of the open set by a keyword in one column or by a
// range of opening dates; a double click makes the found project the management
// window's current one.
class TFrmBidFind : public QDialog, public SearchPanel {
    Q_OBJECT
public:
    explicit TFrmBidFind(QWidget *parent = nullptr);
    ~TFrmBidFind() override;

    DataGrid *cxGridBidFind;

private:
    void BtnOKClick();
    void ChBDateClick();
    void cxGridTableBidFindCellDblClick(int row);

    TADOClass *ADOFind;
};

extern TFrmBidFind *FrmBidFind;
