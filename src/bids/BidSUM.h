#pragma once
#include <QDialog>
#include <QVariant>
#include <optional>

class DataGrid;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class Report;
class TADOClass;
struct Session;

// The summary by person: the projects of the open set that one business handler or
// compiler worked on over a range of opening dates, with totals, printed through the
// fixed template of that kind of person.
class TFrmBidSUM : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBidSUM(Session &session, QWidget *parent = nullptr);
    ~TFrmBidSUM() override;

    QDateEdit *DatePStart, *DatePEnd;
    QComboBox *CBXZD;
    QLineEdit *TxtFindtext;
    QPushButton *BtnSUM, *BtnPrint, *BtnDesign;
    DataGrid *cxGridBidSUM;
    Report *frxReportBid;

    void BtnSUMClick();
    void BtnPrintClick();
    void BtnDesignClick();
    // The value of a summary variable ("{开始日期}", "{结束日期}", "{姓名}"), or nothing.
    std::optional<QVariant> frxReportBidGetValue(const QString &name) const;

private:
    // Clears the report and loads the template of the kind chosen now.
    void loadTemplate();

    Session &m_session;
    TADOClass *ADOSum;
};
