#pragma once
#include "EditorFields.h"
#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class Dataset;
struct Session;

// The letter editor: adds a letter to the session's open set (mode 1) or changes the
// current letter of letters (mode 2), writing straight into that list (the register's).
class TFrmAddEditRef : public QDialog {
    Q_OBJECT
public:
    TFrmAddEditRef(Session &session, Dataset *letters, int mode, QWidget *parent = nullptr);
    ~TFrmAddEditRef() override;

    // The next number of the rows of table whose keyColumn equals keyValue: the highest
    // numberColumn plus one, or empty when there are no rows. When the highest stored
    // number is not a whole number the result is empty and *unreadable holds it.
    static QString GetNextNumber(const QString &table, const QString &keyColumn, const QString &numberColumn,
                                 const QString &keyValue, QString *unreadable = nullptr);

    QLineEdit *TxtNumber, *TxtUnit, *TxtName, *TxtMan, *TxtManTel, *TxtSupply, *TxtAppUnit, *TxtTraTel,
        *TxtSignUpAddres, *TxtSignUpCost, *TxtElseCost, *TxtCountCost, *TxtAtrPerson, *TxtCardCode;
    QComboBox *CBXManCount, *CBXAuditing, *ComBoxStatus, *CBXType, *CBXXMJL, *CBXAffiche, *CBXTransactor;
    QDateEdit *DateRefStart, *DateRefEnd;
    QSpinBox *cxSpinDateDay;
    QPlainTextEdit *RefMemo;
    QLabel *LblCreateNum;
    QPushButton *BtnOK, *BtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void loadCurrent(); // mode 2: the fields from the current letter
    void BtnOKClick();
    void cxSpinDateDayPropertiesChange();
    void TxtSignUpCostKeyUp();
    bool checkBeforeSave();
    bool store(bool adding); // false: refused, the editor stays open

    Session &m_session;
    Dataset *m_letters;
    int m_mode;
    QList<EditorField> m_fields; // the declaration loading and saving follow
    QVariant m_key;              // mode 2: the key of the letter being changed
};
