#pragma once
#include <QDialog>

class DataGrid;
class QAction;
class QMenu;
class TADOClass;

// Lists the users; the user editor it opens works on this window's query.
class TFrmUserMg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUserMg(QWidget *parent = nullptr);
    ~TFrmUserMg() override;

    void dxBarAddClick();
    void dxBarModifyClick();
    void dxBardelClick();
    void BtnPurClick();

    TADOClass *const ADOQuery;

private:
    DataGrid *cxGridUser;
    QMenu *dxBarPopupMenu1;
};
