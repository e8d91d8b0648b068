#pragma once
#include <QDialog>
#include <QVariant>
#include <optional>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class Report;
class TADOClass;
struct Session;

// The bond ledger "保证金台账": every bond of one set or of all, filtered by state (all,
// outstanding, overdue, refunded), business handler and paid date; footers total what was
// paid, refunded and is still out. An overdue bond says "逾期" in its state column, so it
// reads the same to the eye and to a screen reader. Double click opens the bond; printing
// goes through the fixed template 投标保证金台账.fr3.
class TFrmBondLedger : public QDialog {
    Q_OBJECT
public:
    // current: the key of a bond to make current, over every set (0: the open set's bonds).
    explicit TFrmBondLedger(Session &session, qint64 current = 0, QWidget *parent = nullptr);
    ~TFrmBondLedger() override;

    QComboBox *CBXSet, *CBXShow, *CBXPerson;
    QCheckBox *ChkDates;
    QDateEdit *DateFrom, *DateTo;
    QPushButton *BtnQuery, *BtnPrint, *BtnClose;
    DataGrid *GridLedger;
    Report *frxReport;

    void BtnQueryClick();
    void BtnPrintClick();
    // Opens the editor on the current bond, then reads the ledger again.
    void openCurrentBond();
    // The ledger's report variables ("{帐套}", "{条件}"), or nothing.
    std::optional<QVariant> reportValue(const QString &name) const;
    static QString templatePath(); // Report\投标保证金台账.fr3

private:
    void FormShow();

    Session &m_session;
    qint64 m_current;
    TADOClass *ADOLedger;
};
