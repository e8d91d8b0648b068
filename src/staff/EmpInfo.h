#pragma once
#include <QDialog>

class DataGrid;
class QAction;
class QLabel;
class QMenu;
class TADOClass;

// Keeps one of the six staff lists; the mode (Tag 1 to 6) names the table.
class TFrmEmpInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEmpInfo(QWidget *parent = nullptr);
    ~TFrmEmpInfo() override;

    void FormShow();
    void dxBarAddClick();
    void dxBarModifyClick();
    void dxBardelClick();

    // Window caption and table of a mode; empty for a mode outside 1 to 6.
    static QString roleOf(int mode);
    static QString tableOf(int mode);

    TADOClass *const ADOQuery;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *LblText;
    DataGrid *cxGridEmp;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarAdd;
    QAction *dxBarModify;
    QAction *dxBardel;
};

extern TFrmEmpInfo *FrmEmpInfo;
