#pragma once
#include <QDialog>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QSpinBox;

class Dataset;

// The bid set editor: a new set (mode 1) or the set list's current set changed (mode 2),
// written through the set list's own query so the list shows it at once.
class TFrmAddBidItem : public QDialog {
    Q_OBJECT
public:
    TFrmAddBidItem(Dataset *list, int mode, QWidget *parent = nullptr);

    QSpinBox *cxSpinYear;
    QLineEdit *TxtItemName;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();

    Dataset *m_list; // the set list's sets
    int m_mode;
    QVariant m_key; // mode 2: the key of the set being changed
};
