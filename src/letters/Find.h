#pragma once
#include "SearchPanel.h"
#include <QDialog>

class DataGrid;
class Dataset;
class TADOClass;
struct Session;

// Letter search: by a keyword in one column or by a range of issue dates, in the open
// set; a double click makes the found letter the current one of letters (the register's).
class TFrmFind : public QDialog, public SearchPanel {
    Q_OBJECT
public:
    TFrmFind(Session &session, Dataset *letters, QWidget *parent = nullptr);
    ~TFrmFind() override;

    DataGrid *cxGridFind;

private:
    void BtnOKClick();
    void ChBDateClick();
    void cxGridTableFindCellDblClick(int row);

    Session &m_session;
    Dataset *m_letters;
    TADOClass *ADOFind;
};
