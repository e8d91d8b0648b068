#pragma once
#include "SearchPanel.h"
#include <QDialog>

class DataGrid;
class Dataset;
class TADOClass;
struct Session;

// Bid search: the confirmed projects of the open set by a keyword in one column or by a
// range of opening dates; a double click makes the found project the current one of the
// management list.
class TFrmBidFind : public QDialog, public SearchPanel {
    Q_OBJECT
public:
    TFrmBidFind(Session &session, Dataset *projects, QWidget *parent = nullptr);
    ~TFrmBidFind() override;

    DataGrid *cxGridBidFind;

private:
    void BtnOKClick();
    void ChBDateClick();
    void cxGridTableBidFindCellDblClick(int row);

    Session &m_session;
    Dataset *m_projects; // the management list
    TADOClass *ADOFind;
};
