/*
 * Shows the operator's reminders in a dialog. ReminderStore::build supplies a list of items,
 * fill() lays them out as a tree with a bold heading over each run of items from the same group,
 * and openLine() opens the window that matches a chosen line. Each line stores its position in
 * m_reminders.items, so opening looks the item up in the list from the latest fill(). After that
 * window closes, fill() runs again. The sign-in checkbox saves the operator's choice at once and
 * puts itself back if saving fails.
 */
#include "Reminders.h"
#include "BidAffirm.h"
#include "BidBuild.h"
#include "BondLedger.h"
#include "Clock.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Modal.h"
#include "PubModule.h"
#include "FormatFloat.h"
#include "Readability.h"
#include "Referral.h"
#include "Session.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using ReminderStore::Group;
using ReminderStore::Item;

namespace {
// Headings keep their group under Qt::UserRole instead; openLine() skips them because they have no
// parent.
constexpr int kIndexRole = Qt::UserRole + 1; // the line's place in the reminders

// days is signed: 0 means today, a positive number counts the days still to go and a negative one
// the days already past, so -3 gives "已过3天".
QString daysText(const Item &i)
{
    if (i.days == 0)
        return QStringLiteral("今天");
    if (i.days > 0)
        return QStringLiteral("还有%1天").arg(i.days);
    return QStringLiteral("已过%1天").arg(-i.days);
}

// The ISO date, followed by one space and the trimmed time only when the time is not blank.
QString dateText(const Item &i)
{
    QString out = i.date.toString(Qt::ISODate);
    if (!i.time.trimmed().isEmpty())
        out += QLatin1Char(' ') + i.time.trimmed();
    return out;
}

// Only bond reminders carry an amount, shown after the title and formatted with the pattern 0.##.
QString nameText(const Item &i)
{
    if (i.group == Group::BondOverdue || i.group == Group::BondDue)
        return QStringLiteral("%1（保证金 %2 元）").arg(i.title, FormatFloat(QStringLiteral("0.##"), i.amount));
    return i.title;
}
} // namespace

// m_days is read from settings once per dialog, and groupCaption() uses the same values, so the
// headings state the windows that build() was given.
TFrmReminders::TFrmReminders(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_days(ReminderStore::Days::fromSettings())
{
    FormUi::setupDialog(this, QStringLiteral("FrmReminders"), QStringLiteral("今日提醒"), 640, 460);
    setSizeGripEnabled(true);
    auto *lay = new QVBoxLayout(this);
    TreeReminders = new QTreeWidget(this);
    TreeReminders->setObjectName(QStringLiteral("TreeReminders"));
    TreeReminders->setAccessibleName(QStringLiteral("今日提醒"));
    TreeReminders->setHeaderLabels(
        {QStringLiteral("事项"), QStringLiteral("编号"), QStringLiteral("日期"), QStringLiteral("天数")});
    TreeReminders->setRootIsDecorated(true);
    TreeReminders->setUniformRowHeights(true);
    // The CJK font draws below its declared height: rows tall enough for its ink.
    TreeReminders->setStyleSheet(QStringLiteral("QTreeWidget::item { min-height: %1px; }")
                                     .arg(Readability::inkHeight(TreeReminders->font(), QStringLiteral("国（")) + 6));
    TreeReminders->header()->setStretchLastSection(false);
    TreeReminders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    TreeReminders->setColumnWidth(1, 90);
    TreeReminders->setColumnWidth(2, 120);
    TreeReminders->setColumnWidth(3, 70);
    lay->addWidget(TreeReminders, 1);
    LblEmpty = new QLabel(QStringLiteral("今天没有需要处理的事项。"), this);
    LblEmpty->setObjectName(QStringLiteral("LblEmpty"));
    LblEmpty->setAlignment(Qt::AlignCenter);
    lay->addWidget(LblEmpty, 1);
    auto *bottom = new QHBoxLayout;
    ChkShowAtSignIn = new QCheckBox(QStringLiteral("登录时显示"), this);
    ChkShowAtSignIn->setObjectName(QStringLiteral("ChkShowAtSignIn"));
    bottom->addWidget(ChkShowAtSignIn);
    bottom->addStretch(1);
    BtnOpen = FormUi::pushButton("BtnOpen", QStringLiteral("打开(&O)"), this);
    BtnClose = FormUi::pushButton("BtnClose", QStringLiteral("关闭(&C)"), this);
    bottom->addWidget(BtnOpen);
    bottom->addWidget(BtnClose);
    lay->addLayout(bottom);

    ChkShowAtSignIn->setChecked(ReminderStore::showAtSignIn(m_session.operatorName));
    onSignal(ChkShowAtSignIn, &QCheckBox::clicked, this, [this] {
        const bool show = ChkShowAtSignIn->isChecked();
        // If saving fails, the box is set back with its signals blocked, so the stored setting and
        // the box still agree.
        if (!ReminderStore::setShowAtSignIn(m_session.operatorName, show)) {
            const QSignalBlocker b(ChkShowAtSignIn);
            ChkShowAtSignIn->setChecked(!show);
        }
    });
    // A heading, or no current item, makes openLine() do nothing.
    onSignal(BtnOpen, &QPushButton::clicked, this, [this] { openLine(TreeReminders->currentItem()); });
    onSignal(BtnClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(TreeReminders, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *line, int) { ErrorHandler::guarded([=, this] { openLine(line); }); });
    // Read at creation: the sign-in shows the window only when something is due.
    fill();
}

// The group's label, with its look-ahead days where the group has them, then the count in
// full-width brackets: OpeningSoon with ahead 7 and 3 items gives "7天内开标（3）".
QString TFrmReminders::groupCaption(Group g, const ReminderStore::Days &days, int count)
{
    QString text;
    switch (g) {
    case Group::OpeningToday:
        text = QStringLiteral("今日开标");
        break;
    case Group::OpeningSoon:
        text = QStringLiteral("%1天内开标").arg(days.ahead);
        break;
    case Group::Undecided:
        text = QStringLiteral("%1天内开标、尚未确定是否投标").arg(days.undecided);
        break;
    case Group::BondOverdue:
        text = QStringLiteral("逾期未退的保证金");
        break;
    case Group::BondDue:
        text = QStringLiteral("%1天内到期的保证金").arg(days.ahead);
        break;
    case Group::LetterLapsing:
        text = QStringLiteral("%1天内失效的介绍信").arg(days.lapsing);
        break;
    case Group::LetterLapsed:
        text = QStringLiteral("已失效未作废的介绍信（%1天内，请收回或作废）").arg(days.lapsed);
        break;
    }
    return QStringLiteral("%1（%2）").arg(text).arg(count);
}

void TFrmReminders::fill()
{
    // Today as the program's clock says now: a window opened after midnight shows the new day.
    m_reminders = ReminderStore::build(m_session.rights, Clock::today(), m_days);
    TreeReminders->clear();
    QTreeWidgetItem *group = nullptr;
    // A new heading starts whenever an item's group differs from the last heading's group. Each
    // heading shows the group's whole count, so a group must come in one run to be shown once.
    for (int n = 0; n < m_reminders.items.size(); ++n) {
        const Item &i = m_reminders.items[n];
        if (!group || group->data(0, Qt::UserRole).toInt() != int(i.group)) {
            group = new QTreeWidgetItem(TreeReminders, {groupCaption(i.group, m_days, m_reminders.count(i.group))});
            group->setData(0, Qt::UserRole, int(i.group));
            QFont f = group->font(0);
            f.setBold(true);
            group->setFont(0, f);
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
        auto *line = new QTreeWidgetItem(group, {nameText(i), i.number, dateText(i), daysText(i)});
        line->setData(0, kIndexRole, n);
        // Past-due lines show their days column in red.
        if (i.days < 0)
            line->setForeground(3, QColor(0xb0, 0x1c, 0x1c));
    }
    const bool empty = m_reminders.isEmpty();
    TreeReminders->setVisible(!empty);
    LblEmpty->setVisible(empty);
    BtnOpen->setEnabled(!empty);
    // The first line under the first heading becomes current, so BtnOpen has a target at once.
    if (!empty)
        TreeReminders->setCurrentItem(TreeReminders->topLevelItem(0)->child(0));
}

void TFrmReminders::openLine(QTreeWidgetItem *line)
{
    if (!line || !line->parent())
        return;
    const int n = line->data(0, kIndexRole).toInt();
    // An index outside the current list is ignored.
    if (n < 0 || n >= m_reminders.items.size())
        return;
    // Taken by value, because fill() replaces m_reminders after the window closes.
    const Item i = m_reminders.items[n];
    switch (i.group) {
    case Group::OpeningToday:
    case Group::OpeningSoon:
        // Each group checks its own right first. If the right is refused, the method returns
        // without filling the tree again.
        if (!CheckPurview(m_session, Right::BidBuildView))
            return;
        // The session's current bid set is switched to the item's set before the bid window opens.
        // Letter lines switch the letter set in the same way.
        m_session.bids = {i.setId, i.setYear, i.setName};
        LaunchModal<TFrmBidBuild>(m_session, i.id);
        break;
    case Group::Undecided:
        if (!CheckPurview(m_session, Right::BidAffirm))
            return;
        LaunchModal<TFrmBidAffirm>(i.id);
        break;
    case Group::BondOverdue:
    case Group::BondDue:
        if (!CheckPurview(m_session, Right::BidOutcomeView))
            return;
        LaunchModal<TFrmBondLedger>(m_session, i.id);
        break;
    case Group::LetterLapsing:
    case Group::LetterLapsed:
        if (!CheckPurview(m_session, Right::LetterView))
            return;
        m_session.letters = {i.setId, i.setYear, i.setName};
        LaunchModal<TFrmReferral>(m_session, i.id);
        break;
    }
    // What was done there (a letter voided, a bond refunded) shows at once.
    fill();
}
