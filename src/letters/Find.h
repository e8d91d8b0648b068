#pragma once
#include "SearchPanel.h"
#include <QDialog>

class DataGrid;
class TADOClass;

// Letter search: by a keyword in one column or by a range of issue dates, in the open
// set; a double click makes the found letter the register's current one.
class TFrmFind : public QDialog, public SearchPanel {
    Q_OBJECT
public:
    explicit TFrmFind(QWidget *parent = nullptr);
    ~TFrmFind() override;

    DataGrid *cxGridFind;

private:
    void BtnOKClick();
    void ChBDateClick();
    void cxGridTableFindCellDblClick(int row);

    TADOClass *ADOFind;
};

extern TFrmFind *FrmFind;
