/*
 * Implements the BidFields helpers over a list of BidField declarations. Each control is found by
 * pointer, and its text is read or written according to its widget type. load, checkMoney and save
 * walk the declarations in order. Date and Time declarations are cast to QDateEdit and QTimeEdit,
 * so they must use those controls.
 */
#include "BidFields.h"
#include "Dataset.h"
#include "FormUi.h"
#include "InputRules.h"
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <stdexcept>

namespace {
// A linear search by control pointer; a control missing from the declarations throws
// std::logic_error.
const BidField &fieldOf(const QList<BidField> &fields, const QWidget *widget)
{
    for (const BidField &f : fields)
        if (f.widget == widget)
            return f;
    throw std::logic_error("bid editor control without a declaration");
}

// The text a control holds, for the text and money kinds.
QString textOf(const QWidget *w)
{
    // Only line edits, combo boxes and plain text edits give a text; any other control throws.
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (const auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    throw std::logic_error("bid editor control of an unknown type");
}

void setTextOf(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setPlainText(text);
    else
        throw std::logic_error("bid editor control of an unknown type");
}
} // namespace

namespace BidFields {
void describe(const QList<BidField> &fields)
{
    for (const BidField &f : fields) {
        f.widget->setAccessibleName(f.caption);
        // A field with an empty hint keeps whatever tooltip its control already has.
        if (!f.hint.isEmpty())
            f.widget->setToolTip(f.hint);
    }
}

void place(const QList<BidField> &fields, QGridLayout *grid, int row, int col, QWidget *widget, int span,
           QWidget *shown)
{
    const BidField &f = fieldOf(fields, widget);
    // The label is the caption plus a full-width colon. When shown is given, that widget is
    // placed, but the field is still found by its control.
    FormUi::addField(grid, row, col, f.caption + QStringLiteral("："), shown ? shown : widget, span);
}

void load(const QList<BidField> &fields, const Dataset &row)
{
    for (const BidField &f : fields) {
        const QString text = row.AsString(QLatin1String(f.column));
        switch (f.kind) {
        case BidField::Date: {
            // Another program may have stored a time after the date, or blanks around it.
            const QDate date = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
            if (date.isValid())
                static_cast<QDateEdit *>(f.widget)->setDate(date);
            break;
        }
        case BidField::Time: {
            const QTime time = QTime::fromString(text.trimmed(), Qt::ISODate);
            if (time.isValid())
                static_cast<QTimeEdit *>(f.widget)->setTime(time);
            break;
        }
        // Money fields load the column's text as it comes, like text fields.
        case BidField::Text:
        case BidField::Money:
            setTextOf(f.widget, text);
            break;
        }
    }
}

bool checkMoney(const QList<BidField> &fields)
{
    // Stops at the first money text that fails, so later fields are not checked.
    for (const BidField &f : fields)
        if (f.kind == BidField::Money && !InputRules::CheckMoney(f.caption, textOf(f.widget)))
            return false;
    return true;
}

void save(const QList<BidField> &fields, Dataset &row)
{
    for (const BidField &f : fields) {
        const QString column = QLatin1String(f.column);
        switch (f.kind) {
        case BidField::Date:
            // Stored in the data file's own forms, whatever the pickers show.
            row.SetField(column, static_cast<QDateEdit *>(f.widget)->date());
            break;
        case BidField::Time:
            // Times are written as text of the form HH:mm:ss.
            row.SetField(column, static_cast<QTimeEdit *>(f.widget)->time().toString(QStringLiteral("HH:mm:ss")));
            break;
        case BidField::Money: {
            QVariant value; // an empty text clears the column
            // The value stays a null QVariant when ParseMoney sets none, which clears the column.
            InputRules::ParseMoney(textOf(f.widget), &value);
            row.SetField(column, value);
            break;
        }
        case BidField::Text:
            row.SetField(column, textOf(f.widget));
            break;
        }
    }
}
} // namespace BidFields
