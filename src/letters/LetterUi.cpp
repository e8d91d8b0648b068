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

QWidget *headerStrip(const QString &text, const QString &icon, int height, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, Qt::white);
    strip->setPalette(p);
    strip->setFixedHeight(height);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    auto *pic = new QLabel(strip);
    pic->setPixmap(QIcon(icon).pixmap(32, 32));
    row->addWidget(pic);
    auto *label = new QLabel(text, strip);
    row->addWidget(label, 1);
    return strip;
}

void setInfoBackground(QWidget *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 225));
    field->setPalette(p);
}
} // namespace LetterUi
