#pragma once
#include <QDialog>
#include <QIcon>
#include <QVector>

class DataGrid;
class Dataset;
class TADOClass;

// The bid task list: every project of every set opening today or later, grouped by
// opening date, with a countdown of days and a warning icon in the last seven days.
// Opening it brings the countdown of every project up to date.
class TFrmBidTask : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBidTask(QWidget *parent = nullptr);
    ~TFrmBidTask() override;

    Dataset *TaskList() const;
    // The countdown pictures: 0 the opening day, 1 to 7 the days left.
    static const QVector<QIcon> &cxImageList1();
    // The picture of the countdown cell (BidRules::CountDownText gives its text).
    static QIcon CountDownIcon(const QVariant &value);

    DataGrid *cxGridBidTask;

private:
    TADOClass *ADOTask;
};
