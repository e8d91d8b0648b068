/*
 * Helpers that the letter windows use to place labelled fields, lay out list dialogs and mark
 * fields that only show a value.
 */
#include "LetterUi.h"
#include "HeaderStrip.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPalette>

namespace LetterUi {
QString accessibleNameOf(const QString &label)
{
    QString name = label;
    // For example, 工程名称： gives 工程名称 and "Fee :" gives "Fee", because full-width colons, ASCII
    // colons and spaces are all removed.
    name.remove(QChar(u'：')).remove(QLatin1Char(':'));
    name.remove(QLatin1Char(' '));
    return name;
}

QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field, int span)
{
    auto *l = new QLabel(label);
    // As the buddy, the field receives focus from the label's shortcut.
    l->setBuddy(field);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(accessibleNameOf(label));
    grid->addWidget(l, row, col);
    // The field takes column col + 1 and, for a span over 1, the columns after it, all in one row.
    grid->addWidget(field, row, col + 1, 1, span);
    return l;
}

void layoutListDialog(QWidget *dialog, const QString &headerText, QWidget *grid, const QString &okText,
                      const QString &cancelText, QPushButton **ok, QPushButton **cancel)
{
    *ok = new QPushButton(okText, dialog);
    (*ok)->setObjectName(QStringLiteral("BtnOK"));
    (*ok)->setDefault(true);
    *cancel = new QPushButton(cancelText, dialog);
    (*cancel)->setObjectName(QStringLiteral("BtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(*ok);
    buttons->addWidget(*cancel);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    // Stretch 1 gives the grid all the spare height.
    body->addWidget(grid, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header strip's parent widget, not the strip itself, goes into the layout.
    layout->addWidget(MakeHeaderStrip(dialog, QStringLiteral(":/images/ref-letter.svg"), headerText, 44)->parentWidget());
    layout->addLayout(body, 1);
}

void setInfoBackground(QWidget *field)
{
    QPalette p = field->palette();
    // A pale yellow base. The palette is copied, changed and set back, so only this field changes.
    p.setColor(QPalette::Base, QColor(255, 255, 225));
    field->setPalette(p);
}
} // namespace LetterUi
