#pragma once
#include <QDialog>

class DataGrid;
class QAction;
class QLabel;
class QMenu;
class TADOClass;

// Keeps one of the six staff lists; the mode (1 to 6) names the table.
class TFrmEmpInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEmpInfo(int mode, QWidget *parent = nullptr);
    ~TFrmEmpInfo() override;

    void FormShow();
    void dxBarAddClick();
    void dxBarModifyClick();
    void dxBardelClick();

    TADOClass *const ADOQuery;

private:
    const int m_mode;
    QLabel *LblText;
    DataGrid *cxGridEmp;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarAdd;
    QAction *dxBarModify;
    QAction *dxBardel;
};
