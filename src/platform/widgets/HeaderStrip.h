#pragma once
#include <QString>

class QLabel;
class QWidget;

// The white band across the top of a dialog: a picture and one line of text, with a
// rule under it. The band starts at the parent's top and spans its width; a window with
// a layout adds it as its first widget. Returns the text label (its parent is the band).
QLabel *MakeHeaderStrip(QWidget *parent, const QString &picture, const QString &text, int height = 52);
