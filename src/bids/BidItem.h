#pragma once
#include "SetList.h"

// The bid account sets: lists them, creates, changes, deletes and opens them. Tag 1 opens
// a set for registration, Tag 2 for management (no pop-up menu then).
class TFrmBidItem : public TSetList {
    Q_OBJECT
public:
    explicit TFrmBidItem(QWidget *parent = nullptr);
    ~TFrmBidItem() override;

    DataGrid *cxGridBidItem;

protected:
    void openSetWindow(Dataset *set) override;
    void openEditor(int mode) override;

private:
    void FormShow();
};

extern TFrmBidItem *FrmBidItem;
