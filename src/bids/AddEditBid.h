#pragma once
#include "EditorFields.h"
#include <QDialog>
#include <QList>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Dataset;
struct Session;

// The project editor: changes the management list's current project (mode 2) — price,
// people, fees and performance pay — writing straight into that list, so the management
// grid and its footers follow at once.
class TFrmAddEditBid : public QDialog {
    Q_OBJECT
public:
    TFrmAddEditBid(Session &session, Dataset *list, int mode, QWidget *parent = nullptr);

    QLineEdit *TxtNumber, *TxtName, *TxtUnit, *TxtGcCost, *TxtYWTC, *TxtTBF, *TxtYSTBF;
    QComboBox *CBXType, *CBXTransactor, *CBXZGHSR, *CBXSWBR, *CBXJSBR;
    QDateEdit *BidDate;
    QPlainTextEdit *BidMemo;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();
    bool checkBeforeSave();

    Session &m_session;
    Dataset *m_list; // the management list's projects
    int m_mode;
    QList<EditorField> m_fields;
    QVariant m_key; // the key of the project being changed
};
