/*
 * Drives an editor's controls from a list of EditorField declarations, each linking a widget to a
 * caption, a column and a kind. The kind decides every step: Text, Money and LoadOnly are text
 * controls, Date and Time are pickers, and Unstored is neither loaded nor stored. A caller fills
 * the controls from a Dataset row with load, checks them with checkMoney, and writes them back
 * with save, which stores what values collects.
 */
#include "EditorFields.h"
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
// The text a control holds, for the text-holding kinds.
QString textOf(const QWidget *w)
{
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (const auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    // Any other widget type means its declared kind does not match the control, and this is
    // reported as a logic error.
    throw std::logic_error("editor control of an unknown type");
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
        throw std::logic_error("editor control of an unknown type");
}

bool holdsText(EditorField::Kind kind)
{
    return kind == EditorField::Text || kind == EditorField::Money || kind == EditorField::LoadOnly;
}
} // namespace

// The caption goes through FormUi to give the name used for accessibility, tooltips and the money
// check.
QString EditorField::name() const { return FormUi::accessibleNameOf(caption); }

namespace EditorFields {
const EditorField &fieldOf(const QList<EditorField> &fields, const QWidget *widget)
{
    // A linear search where the first declaration with this widget wins; a widget that has none
    // throws.
    for (const EditorField &f : fields)
        if (f.widget == widget)
            return f;
    throw std::logic_error("editor control without a declaration");
}

void describe(const QList<EditorField> &fields)
{
    for (const EditorField &f : fields) {
        f.widget->setAccessibleName(f.name());
        if (!f.hint.isEmpty())
            f.widget->setToolTip(f.hint);
    }
}

void place(const QList<EditorField> &fields, QGridLayout *grid, int row, int col, QWidget *widget, int span,
           QWidget *shown)
{
    const EditorField &f = fieldOf(fields, widget);
    // shown, when given, takes the widget's place in the grid, while the caption still comes from
    // widget's own declaration.
    FormUi::addField(grid, row, col, f.caption + QStringLiteral("："), shown ? shown : widget, span);
}

void loadText(const QList<EditorField> &fields, const Dataset &row)
{
    for (const EditorField &f : fields)
        if (holdsText(f.kind))
            setTextOf(f.widget, row.AsString(QLatin1String(f.column)));
}

void load(const QList<EditorField> &fields, const Dataset &row)
{
    loadText(fields, row);
    for (const EditorField &f : fields) {
        if (f.kind == EditorField::Date) {
            // Another program may have stored a time after the date, or blanks around it.
            const QString text = row.AsString(QLatin1String(f.column)).trimmed();
            // Only the first ten characters are parsed as an ISO date; text that fails to parse
            // leaves the picker's current date in place.
            const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
            if (date.isValid())
                static_cast<QDateEdit *>(f.widget)->setDate(date);
        } else if (f.kind == EditorField::Time) {
            // The whole trimmed text must parse as an ISO time, otherwise the picker keeps its
            // time.
            const QTime time = QTime::fromString(row.AsString(QLatin1String(f.column)).trimmed(), Qt::ISODate);
            if (time.isValid())
                static_cast<QTimeEdit *>(f.widget)->setTime(time);
        }
    }
}

bool checkMoney(const EditorField &field) { return InputRules::CheckMoney(field.name(), textOf(field.widget)); }

bool checkMoney(const QList<EditorField> &fields)
{
    // The check stops at the first Money field that fails, so the fields after it are not checked.
    for (const EditorField &f : fields)
        if (f.kind == EditorField::Money && !checkMoney(f))
            return false;
    return true;
}

QList<QPair<QString, QVariant>> values(const QList<EditorField> &fields)
{
    QList<QPair<QString, QVariant>> out;
    for (const EditorField &f : fields) {
        const QString column = QLatin1String(f.column);
        switch (f.kind) {
        case EditorField::Text:
            out.append({column, textOf(f.widget)});
            break;
        case EditorField::Money: {
            QVariant amount; // an empty text stores nothing
            InputRules::ParseMoney(textOf(f.widget), &amount);
            out.append({column, amount});
            break;
        }
        case EditorField::Date:
            // Stored in the data file's own forms, whatever the pickers show.
            out.append({column, static_cast<const QDateEdit *>(f.widget)->date()});
            break;
        case EditorField::Time:
            out.append({column, static_cast<const QTimeEdit *>(f.widget)->time().toString(QStringLiteral("HH:mm:ss"))});
            break;
        // LoadOnly fields are filled by load but never collected, so save does not write them
        // back.
        case EditorField::LoadOnly:
        case EditorField::Unstored:
            break;
        }
    }
    return out;
}

void save(const QList<EditorField> &fields, Dataset &row)
{
    // Each collected pair is written to row in declaration order.
    for (const auto &[column, value] : values(fields))
        row.SetField(column, value);
}
} // namespace EditorFields
