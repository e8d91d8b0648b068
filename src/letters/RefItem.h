#pragma once
#include <QDialog>

class DataGrid;
class Dataset;
class QAction;
class QMenu;
class QPushButton;
class TADOClass;

// The letter account sets: lists them, creates, changes, deletes and opens them.
class TFrmRefItem : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRefItem(QWidget *parent = nullptr);
    ~TFrmRefItem() override;

    Dataset *ItemList() const;

    DataGrid *cxGridRefItem;
    QMenu *dxBarPopupMenu1;
    QAction *dxBarAdd, *dxBarReName, *dxBarDel, *dxBarOpen;
    QPushButton *BtnOK, *BtnCancel;

private:
    void BtnOKClick();
    bool openSet();
    void dxBarAddClick();
    void dxBarReNameClick();
    void dxBarDelClick();

    TADOClass *ADOItem;
};

extern TFrmRefItem *FrmRefItem;
