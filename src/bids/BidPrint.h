#pragma once
#include "OutcomeStore.h"
#include <QDialog>
#include <QHash>
#include <QVariant>
#include <optional>

class QGroupBox;
class QLabel;
class Dataset;
class TReportFormatList;
struct Session;

// Prints the bid projects of the open bid account set through a bid report format: the
// templates read the management list as it stands, in its order.
class TFrmBidPrint : public QDialog {
    Q_OBJECT
public:
    TFrmBidPrint(Session &session, Dataset *projects, QWidget *parent = nullptr);
    ~TFrmBidPrint() override;

    TReportFormatList *Formats;
    QGroupBox *GroupBox1;
    QLabel *Label3, *Label4;
    QLabel *lblname, *lblBuild;

    void ShowItemInfo();
    // The value of a bid variable ("{年度}" …; "{投标结果}", "{结果日期}", "{中标单位}" and
    // "{中标价}" of the project being printed), or nothing for names that are not ours.
    std::optional<QVariant> frxReportBidGetValue(const QString &name) const;

private:
    Session &m_session;
    Dataset *m_projects;
    // The recorded outcomes of the set's projects, for the outcome variables.
    QHash<qint64, OutcomeStore::OutcomeFacts> m_outcomes;
};
