/*
 * Creates a command owned by the given parent, with an object name for lookup, a hint used as both
 * tooltip and status tip, and an icon only when a path is given.
 */
#include "Actions.h"
#include <QAction>
#include <QIcon>

QAction *MakeAction(QObject *parent, const char *name, const QString &text, const QString &hint, const QString &icon)
{
    auto *a = new QAction(text, parent);
    a->setObjectName(QLatin1String(name));
    const QString tip = hint.isEmpty() ? QString(text).remove(QLatin1Char('&')) : hint;
    a->setToolTip(tip);
    a->setStatusTip(tip);
    if (!icon.isEmpty())
        a->setIcon(QIcon(icon));
    return a;
}
