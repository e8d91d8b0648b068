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
class QTimeEdit;
class Dataset;
struct Session;

// The registration editor: registers a project in the open bid set (mode 1) or changes the
// register's current project (mode 2), writing straight into the register's list.
class TFrmAddEditBReg : public QDialog {
    Q_OBJECT
public:
    TFrmAddEditBReg(Session &session, Dataset *list, int mode, QWidget *parent = nullptr);

    QLineEdit *TxtNumber, *TxtName, *TxtUnit, *TxtBidAddres, *TxtArtPerson;
    QComboBox *CBXType, *CBXCautionMon, *CBXDrawing;
    QDateEdit *BidDate;
    QTimeEdit *BidTime;
    QPlainTextEdit *BidMemo;
    QPushButton *BtnOK, *BtnCancel;

private:
    void FormShow();
    void BtnOKClick();

    Session &m_session;
    Dataset *m_list; // the register's projects
    int m_mode;
    QList<EditorField> m_fields;
    QVariant m_key; // mode 2: the key of the project being changed
};
