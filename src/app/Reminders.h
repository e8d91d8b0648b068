#pragma once
#include "ReminderStore.h"
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct Session;

// "今日提醒": what is due today and in the next days, in groups with their counts, only
// the groups the signed-in user may view. Each line opens its row in the window that
// keeps it. Showing it reads only; the tick "登录时显示" is the user's stored choice.
class TFrmReminders : public QDialog {
    Q_OBJECT
public:
    explicit TFrmReminders(Session &session, QWidget *parent = nullptr);

    // The caption of a group as listed, with its count: "今日开标（2）".
    static QString groupCaption(ReminderStore::Group g, const ReminderStore::Days &days, int count);
    // The lines as built at the last reading.
    const ReminderStore::Reminders &reminders() const { return m_reminders; }
    // Opens the row of the line (an item under a group) in its window.
    void openLine(QTreeWidgetItem *line);

    QTreeWidget *TreeReminders;
    QLabel *LblEmpty;
    QCheckBox *ChkShowAtSignIn;
    QPushButton *BtnOpen, *BtnClose;

private:
    void fill();

    Session &m_session;
    ReminderStore::Days m_days;
    ReminderStore::Reminders m_reminders;
};
