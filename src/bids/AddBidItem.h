#pragma once
#include <QDialog>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QSpinBox;

// The bid set editor: a new set (Tag 1) or the set list's current set changed (Tag 2),
// written through the set list's own query so the list shows it at once.
class TFrmAddBidItem : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddBidItem(QWidget *parent = nullptr);
    ~TFrmAddBidItem() override;

    QSpinBox *cxSpinYear;
    QLineEdit *TxtItemName;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    int mode() const;

    QVariant m_key; // mode 2: the key of the set being changed

};

extern TFrmAddBidItem *FrmAddBidItem;
