#pragma once
#include "SetList.h"

struct Session;

// The bid account sets: lists them, creates, changes, deletes and opens them. Mode 1 opens
// a set for registration, mode 2 for management (no pop-up menu then).
class TFrmBidItem : public TSetList {
    Q_OBJECT
public:
    TFrmBidItem(Session &session, int mode, QWidget *parent = nullptr);

    int mode() const { return m_mode; }

    DataGrid *cxGridBidItem;

protected:
    void openSetWindow(Dataset *set) override;
    void openEditor(int mode) override;

private:
    void FormShow();

    Session &m_session;
    int m_mode;
};
