#pragma once
#include <QDialog>
#include <QVariant>
#include <optional>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class Report;
class TADOClass;
struct Session;

// "修改记录": the change log, newest first, filtered by kind of data, user, a range of
// dates and a text found in any value; each row shows the changed columns as old → new.
// Opened on one row (table and key) it shows that row's history. Printing goes through the
// fixed template 修改记录.fr3; the grid's pop-up menu exports the list.
class TFrmChangeLog : public QDialog {
    Q_OBJECT
public:
    // table and key empty: the whole log, else the history of that row.
    TFrmChangeLog(Session &session, const QString &table = {}, const QString &key = {}, QWidget *parent = nullptr);
    ~TFrmChangeLog() override;

    QComboBox *CBXKind, *CBXUser;
    QCheckBox *ChkDates;
    QDateEdit *DateFrom, *DateTo;
    QLineEdit *EdtText;
    QPushButton *BtnQuery, *BtnPrint, *BtnClose;
    DataGrid *GridChanges;
    Report *frxReport;

    void BtnQueryClick();
    void BtnPrintClick();
    // The kinds of data the filter offers, each with its tables.
    static const QList<std::pair<QString, QStringList>> &kinds();
    // What a table's rows are called ("介绍信", …).
    static QString kindOf(const QString &table);
    std::optional<QVariant> reportValue(const QString &name) const;
    static QString templatePath(); // Report\修改记录.fr3

private:
    void FormShow();

    Session &m_session;
    QString m_table, m_key;
    TADOClass *ADOChanges;
};
