#pragma once
// Precompiled: the Qt headers nearly every unit includes.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtSql>
