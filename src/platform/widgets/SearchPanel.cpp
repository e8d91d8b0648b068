/*
 * Builds the shared search form and runs its searches. makeSearchPanel creates the widgets, lays
 * them out around the caller's results grid and returns their pointers in a SearchPanel. The
 * caller connects 查找 and the date box to search and dateBoxClicked. search passes the chosen
 * criteria to the caller's callbacks and then reports an empty result.
 */
#include "SearchPanel.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both pickers start on Clock::today and stay disabled until the date box is ticked.
QDateEdit *datePicker(const char *name, QWidget *parent)
{
    QDateEdit *d = FormUi::datePicker(name, parent);
    d->setDate(Clock::today());
    d->setEnabled(false);
    return d;
}

} // namespace

void SearchPanel::dateBoxClicked() const
{
    const bool byDate = ChBDate->isChecked();
    DatePStart->setEnabled(byDate);
    DatePEnd->setEnabled(byDate);
    if (byDate) {
        // Index -1 leaves the field list with nothing chosen, the same state makeSearchPanel
        // leaves it in.
        ComBoxZD->setCurrentIndex(-1);
        TxtFindtext->clear();
    }
}

void SearchPanel::search(const Dataset *results, const QString &notFound,
                         const std::function<void(const QDate &, const QDate &)> &byDates,
                         const std::function<void(int, const QString &)> &byKeyword) const
{
    // The date route ignores the field list and the keyword entirely.
    if (ChBDate->isChecked()) {
        byDates(DatePStart->date(), DatePEnd->date());
    } else {
        const QString keyword = TxtFindtext->text();
        if (!InputRules::KeywordGiven(keyword))
            return;
        // A keyword without a chosen field runs no query, but the empty-result check below still
        // reads whatever results already hold.
        if (ComBoxZD->currentIndex() >= 0)
            byKeyword(ComBoxZD->currentIndex(), InputRules::ContainsPattern(keyword));
    }
    // This is reached after either route, so whether notFound appears depends on the callback
    // having refilled results.
    if (results->IsEmpty())
        Messages::info(notFound);
}

SearchPanel makeSearchPanel(QDialog *window, const QStringList &fields, DataGrid *results)
{
    SearchPanel p;
    p.ComBoxZD = new QComboBox(window);
    p.ComBoxZD->setObjectName(QStringLiteral("ComBoxZD"));
    p.ComBoxZD->addItems(fields);
    // addItems chooses the first entry when the list was empty, so the choice is cleared again
    // here.
    p.ComBoxZD->setCurrentIndex(-1);
    p.TxtFindtext = new QLineEdit(window);
    p.TxtFindtext->setObjectName(QStringLiteral("TxtFindtext"));
    p.TxtFindtext->setToolTip(QStringLiteral("提示：请在此处输入要查找的关键字。"));
    p.ChBDate = new QCheckBox(QStringLiteral("时间查找"), window);
    p.ChBDate->setObjectName(QStringLiteral("ChBDate"));
    p.DatePStart = datePicker("DatePStart", window);
    p.DatePEnd = datePicker("DatePEnd", window);
    p.BtnOK = FormUi::pushButton("BtnOK", QStringLiteral("查找"), window);
    p.BtnCancel = FormUi::pushButton("BtnCancel", QStringLiteral("关闭"), window);

    auto *keyword = new QGroupBox(QStringLiteral("关键字查找"), window);
    keyword->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g1 = new QGridLayout(keyword);
    FormUi::addField(g1, 0, 0, QStringLiteral("查找字段："), p.ComBoxZD);
    FormUi::addField(g1, 1, 0, QStringLiteral("关键字： "), p.TxtFindtext);
    g1->setColumnStretch(1, 1);
    auto *dates = new QGroupBox(QStringLiteral("日期查找"), window);
    dates->setObjectName(QStringLiteral("NxHeaderPanel2"));
    auto *g2 = new QGridLayout(dates);
    g2->addWidget(p.ChBDate, 0, 0, 1, 2);
    FormUi::addField(g2, 1, 0, QStringLiteral("开始日期："), p.DatePStart);
    FormUi::addField(g2, 2, 0, QStringLiteral("结束日期："), p.DatePEnd);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(p.BtnOK);
    buttons->addWidget(p.BtnCancel);

    auto *top = new QHBoxLayout;
    top->addWidget(keyword, 5);
    top->addWidget(dates, 4);
    top->addLayout(buttons, 1);
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(top);
    // Stretch 1 gives the results grid all the extra height below the search row.
    layout->addWidget(results, 1);

    // Only 关闭 is connected here; 查找 and the date box are left to the caller.
    QObject::connect(p.BtnCancel, &QPushButton::clicked, window, &QDialog::reject);
    return p;
}
