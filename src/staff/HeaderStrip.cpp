/*
 * Draws a white band of the given height across the top of parent, with a 32-pixel picture, a text
 * label and a sunken line just below the band. The label is returned so the caller can set its
 * text later. All widths come from parent's width at call time.
 */
#include "HeaderStrip.h"
#include <QFrame>
#include <QIcon>
#include <QLabel>

QLabel *MakeHeaderStrip(QWidget *parent, const QString &picture, const QString &text, int height)
{
    auto *band = new QFrame(parent);
    band->setObjectName(QStringLiteral("HeaderStrip"));
    band->setGeometry(0, 0, parent->width(), height);
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    band->setPalette(pal);
    band->setFrameShape(QFrame::NoFrame);

    auto *icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("HeaderPicture"));
    icon->setPixmap(QIcon(picture).pixmap(32, 32));
    // At the default height, (52 − 32) / 2 = 10 centres the picture.
    icon->setGeometry(12, (height - 32) / 2, 32, 32);

    auto *label = new QLabel(text, band);
    label->setGeometry(56, 0, parent->width() - 64, height);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, height, parent->width(), 2);
    return label;
}
