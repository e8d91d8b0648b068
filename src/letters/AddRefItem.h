#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Dataset;
class TADOClass;

// The set editor: a new letter account set with its company details (mode 1), or the
// current set of sets changed (mode 2).
class TFrmAddRefItem : public QDialog {
    Q_OBJECT
public:
    TFrmAddRefItem(Dataset *sets, int mode, QWidget *parent = nullptr);
    ~TFrmAddRefItem() override;

    // Shows the company row's details; with no row open every field is emptied.
    void showCompany(const Dataset *company);

    QSpinBox *cxSpinYear;
    QLineEdit *TxtCorpName, *TxtTel, *TxtFax, *TxtCorpAddres, *TxtLicenceName, *TxtRefID;
    QPushButton *BtnTy, *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    void BtnTyClick();
    // The company fields, in the order of their columns.
    QList<QPair<QLineEdit *, const char *>> companyFields() const;

    Dataset *m_sets;
    int m_mode;
    TADOClass *ADOCorp;
    QVariant m_key; // mode 2: the key of the set being changed
};
