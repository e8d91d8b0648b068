#pragma once
#include "Rights.h"
#include <QDialog>
#include <QStringList>
#include <functional>

class DataGrid;
class Dataset;
class QAction;
class QMenu;
class QPushButton;
class TADOClass;
struct Session;

// The account set lists of letters and bids are one window with different words: a grid
// of the sets with a pop-up menu, 打开 and 关闭; new, change and delete under one permission.
class TSetList : public QDialog {
    Q_OBJECT
public:
    struct Kind {
        QString objectName; // "FrmRefItem"
        QString caption;    // window title
        QString picture;    // header band picture
        QString what;       // in the header and menu texts: "介绍信帐套", "工程投标帐套"
        QString table;      // the sets' table
        QString gridName, viewName;
        const char *nameField;
        QString nameCaption;
        Right permission;        // new, change and delete
        QString noSetText;       // said when there is no set to work on
        QString deleteWhat;      // in the delete question: "介绍信帐套", "投标帐套"
        QStringList ownedTables; // rows with the set's ItemID, deleted with it in this order
        // Rows that belong to the set's rows rather than to the set (run first, same transaction).
        std::function<void(qint64 setId)> deleteDetails;
    };

    TSetList(Session &session, const Kind &kind, QWidget *parent);
    ~TSetList() override;

    Dataset *ItemList() const;

    QMenu *dxBarPopupMenu1;
    QAction *dxBarAdd, *dxBarReName, *dxBarDel, *dxBarOpen;
    QPushButton *BtnOK, *BtnCancel;

protected:
    DataGrid *grid() const { return m_grid; }
    Session &session() const { return m_session; }
    // Makes set the session's open set and opens its window (modal).
    virtual void openSetWindow(Dataset *set) = 0;
    virtual void openEditor(int mode) = 0;

private:
    void BtnOKClick();
    bool openSet();
    void dxBarAddClick();
    void dxBarReNameClick();
    void dxBarDelClick();

    Session &m_session;
    Kind m_kind;
    DataGrid *m_grid;
    TADOClass *ADOItem;
};
