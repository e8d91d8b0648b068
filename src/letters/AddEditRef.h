#pragma once
#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TADOClass;

// The letter editor: adds a letter to the open set (Tag 1) or changes the register's
// current letter (Tag 2), writing straight into the register's list of letters.
class TFrmAddEditRef : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddEditRef(QWidget *parent = nullptr);
    ~TFrmAddEditRef() override;

    // The next number of the rows of table whose keyColumn equals keyValue: the highest
    // numberColumn plus one, or empty when there are no rows. When the highest stored
    // number is not a whole number the result is empty and *unreadable holds it.
    static QString GetNextNumber(const QString &table, const QString &keyColumn,
                                 const QString &numberColumn, const QString &keyValue,
                                 QString *unreadable = nullptr);

    QLineEdit *TxtNumber, *TxtUnit, *TxtName, *TxtMan, *TxtManTel, *TxtSupply, *TxtAppUnit,
        *TxtTraTel, *TxtSignUpAddres, *TxtSignUpCost, *TxtElseCost, *TxtCountCost, *TxtAtrPerson,
        *TxtCardCode;
    QComboBox *CBXManCount, *CBXAuditing, *ComBoxStatus, *CBXType, *CBXXMJL, *CBXAffiche,
        *CBXTransactor;
    QDateEdit *DateRefStart, *DateRefEnd;
    QSpinBox *cxSpinDateDay;
    QPlainTextEdit *RefMemo;
    QLabel *LblCreateNum;
    QPushButton *BtnOK, *BtnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void BtnOKClick();
    void cxSpinDateDayPropertiesChange();
    void TxtSignUpCostKeyUp();
    bool checkBeforeSave();
    QList<QPair<QString, QVariant>> columns() const; // every column but ItemID and RefNumber
    bool store(bool adding);                         // false: refused, the editor stays open
    int mode() const;

    TADOClass *ADOQry;
    QVariant m_key; // mode 2: the key of the letter being changed
};

extern TFrmAddEditRef *FrmAddEditRef;
