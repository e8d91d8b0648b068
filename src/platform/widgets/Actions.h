#pragma once
#include <QString>

class QAction;
class QObject;

// A named command for menus and toolbars. Its hint (tooltip and status tip) is the
// given hint, or else the caption without its '&'.
QAction *MakeAction(QObject *parent, const char *name, const QString &text, const QString &hint = {},
                    const QString &icon = {});
