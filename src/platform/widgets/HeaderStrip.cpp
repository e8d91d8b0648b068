/*
 * Builds a white heading band at the top of a parent widget, with a 32-pixel picture and a
 * stretching text label side by side and a sunken rule along the bottom, and returns the label so
 * the caller can change its text later.
 */
#include "HeaderStrip.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

QLabel *MakeHeaderStrip(QWidget *parent, const QString &picture, const QString &text, int height)
{
    auto *band = new QFrame(parent);
    band->setObjectName(QStringLiteral("HeaderStrip"));
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    band->setPalette(pal);
    band->setFrameShape(QFrame::NoFrame);
    // Two pixels are added to the requested height to make room for the rule under the picture
    // row.
    band->setFixedHeight(height + 2);
    band->setGeometry(0, 0, parent->width(), height + 2);

    auto *icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("HeaderPicture"));
    icon->setPixmap(QIcon(picture).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    auto *label = new QLabel(text, band);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    auto *line = new QFrame(band);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(12);
    row->addWidget(icon);
    row->addWidget(label, 1);
    column->addLayout(row, 1);
    column->addWidget(line);
    return label;
}
