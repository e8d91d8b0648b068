#pragma once
#include "EditorFields.h"
#include <QDialog>
#include <QList>
#include <QVariant>

class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct Session;

// One bond of a project (保证金): new (mode 1, appended to bonds) or the current one
// changed (mode 2). A new bid bond is due back by default the office's refund days after
// the project's outcome.
class TFrmBondEdit : public QDialog {
    Q_OBJECT
public:
    TFrmBondEdit(Session &session, Dataset *bonds, qint64 bidId, int mode, QWidget *parent = nullptr);

    QComboBox *CBXKind, *CBXForm;
    QLineEdit *TxtAmount, *TxtPaidTo, *TxtRefundAmount;
    QDateEdit *PaidDate, *DueDate, *RefundDate;
    QCheckBox *ChkDue, *ChkRefunded;
    QPlainTextEdit *TxtMemo;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    bool checkBeforeSave();

    Session &m_session;
    Dataset *m_bonds;
    qint64 m_bidId;
    int m_mode;
    QList<EditorField> m_fields;
    QVariant m_key;
};
