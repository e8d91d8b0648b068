#pragma once
#include <QString>
#include <QStringList>

class DataGrid;
struct Session;

// What window tests share: a logged-in operator and reading grids by field.
namespace WindowTestKit {
// Every permission code granted.
QString allRights();
// Logs in "张三" with the given permission text.
void login(const QString &rights = allRights());
// The refusal CheckPurview shows to "张三".
QString refused();
// Types name and password into the login window and presses "登录", as a user would.
void submitLogin(Session &session, const QString &name, const QString &password);

// Cells and footers by field: the grids name their columns after their view.
QString nameOf(DataGrid *g, const QString &field);
QString cell(DataGrid *g, int row, const QString &field);
QString footer(DataGrid *g, const QString &field);
QStringList column(DataGrid *g, const QString &field);
} // namespace WindowTestKit
