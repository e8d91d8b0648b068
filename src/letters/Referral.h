#pragma once
#include <QDialog>
#include <QList>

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

// The letter register: every letter of the session's open set, with totals, void marks
// and the commands on them. Its list of letters is the one the editor, search and
// printing windows it opens work on.
class TFrmReferral : public QDialog {
    Q_OBJECT
public:
    // current: the key of the letter to make current once the list is read (0: the first).
    explicit TFrmReferral(Session &session, qint64 current = 0, QWidget *parent = nullptr);
    ~TFrmReferral() override;

    Dataset *RefList() const;

    QToolBar *dxBarManager;
    QAction *dxBarPreview, *dxBarPrint, *dxBarAddRef, *dxBarModifiyRef, *dxBarDelRef, *dxBarFind, *dxBarClose;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarAddRefPop, *dxBarModifiyRefPop, *dxBarDelRefPop, *dxBarBlankout, *dxBarUnBlankout, *dxBarFindPop,
        *dxBarPrintPop, *dxBarHistoryPop;
    QAction *dxBarImport, *dxBarImportPop; // "导入": letters from a spreadsheet
    QLabel *PanelItem;
    DataGrid *cxGridRefItem;
    QStatusBar *dxStatusBars;
    QLabel *StatusText;

    // The commands, each with its permission check; the printing window's 修改 runs
    // dxBarModifiyRefClick too.
    void dxBarAddRefClick();
    void dxBarModifiyRefClick();
    void dxBarDelRefClick();
    void dxBarBlankoutClick();
    // The current letter's change history (needs the right to read the log).
    void dxBarHistoryClick();
    void dxBarUnBlankoutClick();
    void dxBarFindClick();
    void dxBarPrintClick();
    void dxBarCloseClick();
    void dxBarImportClick();

private:
    void FormShow();
    void cxGridTableRefItemCellClick(int row);
    void cxGridTableRefItemCellDblClick(int row);
    void setBlankOut(int value);
    void modifyCurrent(); // opens the editor on the current letter, as stored now

    Session &m_session;
    qint64 m_current;
    TADOClass *ADORef;
};

// The letter columns of the register (with the status column and its order) or of the
// search results, with their captions, widths and footers; column names are the view
// name, "Col" and the field.
QList<GridColumn> LetterColumns(const QString &view, bool withStatus);
