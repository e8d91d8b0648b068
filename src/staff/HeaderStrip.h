#pragma once
#include <QString>

class QLabel;
class QWidget;

// The white band across the top of a list window: a picture and one line of text.
// Returns the text label; the band spans the parent's width.
QLabel *MakeHeaderStrip(QWidget *parent, const QString &picture, const QString &text, int height = 52);
