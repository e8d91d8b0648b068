#pragma once
#include "EditorFields.h"
#include <QDate>
#include <QDialog>
#include <QList>

class DataGrid;
class Dataset;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TADOClass;
struct Session;

// The outcome of the management list's current project ("投标结果"): outcome, the date it
// became known, the winner and winning price, our rank and a note, and beside it the
// project's bonds with their editor. Changing needs BidOutcomeModify; without it the
// dialog only shows.
class TFrmBidOutcome : public QDialog {
    Q_OBJECT
public:
    TFrmBidOutcome(Session &session, Dataset *list, QWidget *parent = nullptr);
    ~TFrmBidOutcome() override;

    QLabel *LblProject;
    QComboBox *CBXOutcome;
    QDateEdit *OutcomeDate;
    QLineEdit *TxtWinUnit, *TxtWinPrice;
    QSpinBox *SpinRank;
    QPlainTextEdit *TxtReason;
    DataGrid *GridBonds;
    QPushButton *BtnAddBond, *BtnEditBond, *BtnDelBond;
    QPushButton *BtnOK, *BtnCancel;

    // The text the outcome box shows for "not yet known".
    static QString unknownText();

private:
    void FormShow();
    void BtnOKClick();
    bool checkBeforeSave();
    void openBondEditor(int mode);
    void deleteBond();
    void outcomeChanged();

    Session &m_session;
    qint64 m_bidId = 0;
    QDate m_bidDate; // the project's opening date
    TADOClass *m_outcome, *m_bonds;
    QList<EditorField> m_fields;
};
