#pragma once
#include "SetList.h"

// The letter account sets: lists them, creates, changes, deletes and opens them.
class TFrmRefItem : public TSetList {
    Q_OBJECT
public:
    explicit TFrmRefItem(Session &session, QWidget *parent = nullptr);

    DataGrid *cxGridRefItem;

protected:
    void openSetWindow(Dataset *set) override;
    void openEditor(int mode) override;
};
