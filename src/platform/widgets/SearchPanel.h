#pragma once
#include <QDate>
#include <QStringList>
#include <functional>

class DataGrid;
class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QPushButton;

// The search windows of both registers (letters, bids) share one form: the panel
// "关键字查找" (field list and keyword), the panel "日期查找" (the box "时间查找" and two date
// pickers, off until it is ticked), 查找 and 关闭, and the results grid below them.
struct SearchPanel {
    QComboBox *ComBoxZD = nullptr;
    QLineEdit *TxtFindtext = nullptr;
    QCheckBox *ChBDate = nullptr;
    QDateEdit *DatePStart = nullptr, *DatePEnd = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;

    // Ticking the box enables the pickers and clears the field choice and the keyword;
    // clearing it only disables the pickers.
    void dateBoxClicked() const;
    // 查找: with the box ticked byDates runs with the two days. Otherwise an empty keyword
    // (after trimming) shows its message and nothing runs; with a field chosen byKeyword
    // runs with its position and the contains pattern of the keyword as typed, with none
    // nothing runs. Unless stopped by the keyword message, notFound shows when results
    // then holds no rows.
    void search(const Dataset *results, const QString &notFound,
                const std::function<void(const QDate &start, const QDate &end)> &byDates,
                const std::function<void(int field, const QString &pattern)> &byKeyword) const;
};

// Builds the form in window around results (named, captioned and sized by the caller):
// fields fill the field list, nothing chosen; the pickers show today; 关闭 rejects.
SearchPanel makeSearchPanel(QDialog *window, const QStringList &fields, DataGrid *results);
