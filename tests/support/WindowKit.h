#pragma once
#include <QString>
#include <QStringList>

class DataGrid;

// What the window tests share: the operator "张三" and the refusal naming him, and reading
// a grid's cells and footers by field (the grids name their columns after their view).
namespace WindowKit {
// "P1=1" to "P23=1", one a line.
QString AllRights();
// Logs "张三" in with the given permission text.
void login(const QString &rights = AllRights());
// The permission refusal for "张三".
QString refused();

QString nameOf(DataGrid *g, const QString &field);
QString cell(DataGrid *g, int row, const QString &field);
QString footer(DataGrid *g, const QString &field);
QStringList column(DataGrid *g, const QString &field);
} // namespace WindowKit
