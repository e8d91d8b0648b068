#pragma once
#include <QDialog>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TADOClass;

// The set editor: a new letter account set with its company details (Tag 1), or the
// list's current set changed (Tag 2).
class TFrmAddRefItem : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddRefItem(QWidget *parent = nullptr);
    ~TFrmAddRefItem() override;

    QSpinBox *cxSpinYear;
    QLineEdit *TxtCorpName, *TxtTel, *TxtFax, *TxtCorpAddres, *TxtLicenceName, *TxtRefID;
    QPushButton *BtnTy, *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    void BtnTyClick();
    int mode() const;

    TADOClass *ADOCorp;
    QVariant m_key; // mode 2: the key of the set being changed
};

extern TFrmAddRefItem *FrmAddRefItem;
