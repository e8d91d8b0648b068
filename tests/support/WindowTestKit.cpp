/*
 * Puts the test operator and rights into the current session, reads grid cells and footers by
 * field through the column names each grid assigns, and drives the login window through a one-step
 * ModalDriver.
 */
#include "TestSession.h"
#include "WindowTestKit.h"
#include "DataGrid.h"
#include "FrmClass.h"
#include "Login.h"
#include "ModalDriver.h"
#include "Dataset.h"
#include "PubModule.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace WindowTestKit {
QString allRights()
{
    QStringList lines;
    // One line per right joined with CRLF; for example, three rights would give
    // "P1=1\r\nP2=1\r\nP3=1".
    for (int i = 1; i <= Rights::Count; ++i)
        lines << QStringLiteral("P%1=1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

void login(const QString &rights)
{
    CurrentSession().operatorName = QStringLiteral("张三");
    CurrentSession().rights = Permissions::parse(rights);
}

QString refused() { return QStringLiteral("当前操作员：“张三”  您没有操作此功能的权限?"); }

QString nameOf(DataGrid *g, const QString &field)
{
    for (const GridColumn &c : g->columns())
        if (c.field == field)
            return c.name;
    // A field with no matching column is used as the name itself.
    return field;
}

QString cell(DataGrid *g, int row, const QString &field) { return g->cellText(row, nameOf(g, field)); }

QString footer(DataGrid *g, const QString &field) { return g->footerText(nameOf(g, field)); }

QStringList column(DataGrid *g, const QString &field)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << cell(g, r, field);
    return out;
}
void submitLogin(Session &session, const QString &name, const QString &password)
{
    // The driver lives only while ShowLogin runs, so its destructor fails the test if the login
    // window never opened.
    ModalDriver d;
    d.then<TFrmLogin>([&](TFrmLogin *w) {
        w->CBxUser->setCurrentText(name);
        w->TxtPass->setText(password);
        w->BtnOK->click();
        // result() is read after the click, so the window's own OK handling decides whether it was
        // accepted.
        return w->result();
    });
    FrmClass::ShowLogin(session);
}
} // namespace WindowTestKit
