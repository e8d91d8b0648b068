#pragma once
#include <QDialog>
#include <QHash>
#include <QList>
#include <memory>

struct GridColumn;

class DataGrid;
class Dataset;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class TADOClass;
struct Session;

// Bid project management: the confirmed projects of the open bid set with their price,
// people, fees and performance pay. Its list is the one the project editor, the bid
// search and the bid printing window work on; it hands it to them.
class TFrmBidBuild : public QDialog {
    Q_OBJECT
public:
    // current: the key of the project to make current once the list is read (0: the first).
    explicit TFrmBidBuild(Session &session, qint64 current = 0, QWidget *parent = nullptr);
    ~TFrmBidBuild() override;

    // The management list: the confirmed projects of the open set.
    Dataset *BidList() const;

    QToolBar *dxBarManager;
    QAction *dxBarPrint, *dxBarModifiyRef, *dxBarDelRef, *dxBarFind, *dxBarBidSum, *dxBarClose;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarButton2, *dxBarButton3, *dxBarButton7, *dxBarButton5;
    QAction *dxBarOutcome, *dxBarButtonOutcome; // 投标结果: toolbar and pop-up menu
    QAction *dxBarButtonHistory;                // 查看修改记录: the project's change history
    QLabel *PanelItem;
    DataGrid *cxGridBidBuild;
    QStatusBar *dxStatusBars;
    QLabel *StatusText;

    // The commands, each with its permission check.
    void dxBarPrintClick();
    void dxBarModifiyRefClick();
    void dxBarDelRefClick();
    void dxBarFindClick();
    void dxBarBidSumClick();
    void dxBarCloseClick();
    void dxBarOutcomeClick();
    void dxBarHistoryClick();

private:
    void FormShow();
    void cxGridTableBidBuildCellClick(int row);
    void cxGridTableBidBuildCellDblClick(int row);

    void readOutcomes(); // the 投标结果 column's texts, read again

    Session &m_session;
    qint64 m_current;
    TADOClass *ADOBid;
    // The outcome of each project by its key; shared with the grid's column.
    std::shared_ptr<QHash<qint64, QString>> m_outcomes = std::make_shared<QHash<qint64, QString>>();
};

// The fourteen project columns of the management, search and summary grids, with their
// captions, widths and footers; the remarks column is memoWidth wide. Column names are
// the view name, "Col" and the field.
QList<GridColumn> BidColumns(const QString &view, int memoWidth);
