#include "LetterUi.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace LetterUi {
QString accessibleNameOf(const QString &label)
{
    QString name = label;
    name.remove(QChar(u'：')).remove(QLatin1Char(':'));
    name.remove(QLatin1Char(' '));
    return name;
}

QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field, int span)
{
    auto *l = new QLabel(label);
    l->setBuddy(field);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(accessibleNameOf(label));
    grid->addWidget(l, row, col);
    grid->addWidget(field, row, col + 1, 1, span);
    return l;
}

void setInfoBackground(QWidget *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 225));
    field->setPalette(p);
}
} // namespace LetterUi
