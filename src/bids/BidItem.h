#pragma once
#include <QDialog>

class DataGrid;
class Dataset;
class QAction;
class QMenu;
class QPushButton;
class TADOClass;

// The bid account sets: lists them, creates, changes, deletes and opens them. Tag 1 opens
// a set for registration, Tag 2 for management (no pop-up menu then).
class TFrmBidItem : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBidItem(QWidget *parent = nullptr);
    ~TFrmBidItem() override;

    Dataset *ItemList() const;

    DataGrid *cxGridBidItem;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarAdd, *dxBarReName, *dxBarDel, *dxBarOpen;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    bool openSet();
    void dxBarAddClick();
    void dxBarReNameClick();
    void dxBarDelClick();

    TADOClass *ADOItem;
};

extern TFrmBidItem *FrmBidItem;
