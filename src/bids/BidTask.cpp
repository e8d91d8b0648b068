/*
 * Builds the bid task window: a grid whose rows come from ADOTask's query, opened once in the
 * constructor for today's date. The countdown column gets its text from BidRules::CountDownText
 * and its picture from CountDownIcon, which indexes a shared list of eight pictures. Rows are
 * grouped under their opening date, with the date column itself hidden. The destructor removes the
 * grid before the ADO object, because the grid shows that object's query.
 */
#include "BidTask.h"
#include "ADOClass.h"
#include "BidRules.h"
#include "BidStore.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "FormUi.h"
#include "HeaderStrip.h"
#include <QTableView>
#include <QVBoxLayout>

const QVector<QIcon> &TFrmBidTask::cxImageList1()
{
    // The lambda runs once, on the first call, and the same list serves every later call; index i
    // holds countdown-i.svg for i from 0 to 7.
    static const QVector<QIcon> icons = [] {
        QVector<QIcon> out;
        for (int i = 0; i <= 7; ++i)
            out << QIcon(QStringLiteral(":/images/countdown-%1.svg").arg(i));
        return out;
    }();
    return icons;
}

QIcon TFrmBidTask::CountDownIcon(const QVariant &value)
{
    const int days = BidRules::CountDownDays(value);
    // A negative count gives an empty icon, so the cell shows no picture; otherwise the count is
    // the index, e.g. 3 days gives countdown-3.svg.
    return days >= 0 ? cxImageList1()[days] : QIcon();
}

TFrmBidTask::TFrmBidTask(QWidget *parent) : QDialog(parent), ADOTask(new TADOClass)
{
    setObjectName(QStringLiteral("FrmBidTask"));
    setWindowTitle(QStringLiteral("投标任务"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(1080, 600);

    const QString view = QStringLiteral("cxGridTableBidTask");
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    GridColumn countDown = col("CountDown", u"倒计时", 60, Qt::AlignRight | Qt::AlignVCenter);
    countDown.name = QStringLiteral("cxGridTableBidTaskColDJS");
    countDown.textOf = &BidRules::CountDownText;
    countDown.iconOf = &TFrmBidTask::CountDownIcon;
    GridColumn date = col("BidDate", u"开标日期", 80);
    // The date stays hidden because the grid groups by BidDate, so each date already appears as
    // the heading of its group.
    date.visible = false;
    cxGridBidTask = new DataGrid(this);
    cxGridBidTask->setObjectName(QStringLiteral("cxGridBidTask"));
    cxGridBidTask->setColumns({countDown, col("GcCode", u"工程编号", 70, Qt::AlignCenter),
                               col("ProjectName", u"工程名称", 150), col("BuildUnits", u"建设单位", 150), date,
                               col("BidTime", u"开标时间", 70), col("BidAddres", u"开标地址", 150),
                               col("ArtPerson", u"委托人", 70), col("CautionMon", u"保证金是否交纳", 90),
                               col("Drawing", u"图纸是否购买", 80), col("Memo", u"备注", 180)});
    cxGridBidTask->setEmptyText(QStringLiteral("<当前无投标任务>"));
    cxGridBidTask->setRowHeight(35);
    cxGridBidTask->view()->setIconSize(QSize(32, 32));
    cxGridBidTask->setCellHints(true);
    cxGridBidTask->setGroupBy(QStringLiteral("BidDate"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        MakeHeaderStrip(this, QStringLiteral(":/images/btn_bidtask.svg"),
                        QStringLiteral("此处可以浏览近期将要开标的工程列表，当开标日期倒计时小于7天时,出现预警图标。"),
                        44)
            ->parentWidget());
    layout->addWidget(cxGridBidTask, 1);

    // Creation: the openings from today on, each counted down from today.
    BidStore::openTaskList(*ADOTask, Clock::today());
    // The grid is bound only after openTaskList has run the query, so its first paint shows the
    // fetched rows.
    cxGridBidTask->setDataSet(ADOTask->Query);
}

TFrmBidTask::~TFrmBidTask()
{
    // The grid goes first because it was handed ADOTask->Query and must not outlive it.
    delete cxGridBidTask;
    delete ADOTask;
}

// The dataset belongs to ADOTask, so the pointer is valid only while this window exists.
Dataset *TFrmBidTask::TaskList() const { return ADOTask->Query; }
