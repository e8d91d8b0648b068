#pragma once
#include <QDialog>

class DataGrid;
class Dataset;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class Report;
class TADOClass;
struct Session;

// The bid register: every project of the open bid set, with the commands that register
// and change projects and print the register. Its list is the one the registration
// editor writes into.
class TFrmBidRegister : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBidRegister(Session &session, QWidget *parent = nullptr);
    ~TFrmBidRegister() override;

    Dataset *BidList() const;
    Report *frxReportBid() const { return m_report; }

    QToolBar *dxBarManager1Bar1;
    QAction *dxBarPrint, *dxBarAddRef, *dxBarModifiyRef, *dxBarClose;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarButton1, *dxBarButton2, *dxBarButton5;
    QAction *dxBarImport, *dxBarImportPop; // "导入": projects from a spreadsheet
    QLabel *PanelItem;
    DataGrid *cxGridBidRegister;
    QStatusBar *dxStatusBars;
    QLabel *StatusText;

    void dxBarPrintClick();
    void dxBarAddRefClick();
    void dxBarModifiyRefClick();
    void dxBarCloseClick();
    void dxBarImportClick();

private:
    void FormShow();
    void cxGridTableBidRegisterCellClick(int row);
    void cxGridTableBidRegisterCellDblClick(int row);

    Session &m_session;
    TADOClass *ADOBid;
    Report *m_report;
};
