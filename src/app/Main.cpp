/*
 * Defines the global FrmMain pointer, null until assigned, and a titled frame window.
 */
#include "Main.h"

TFrmMain *FrmMain = nullptr;

TFrmMain::TFrmMain()
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Korvel施工企业经营管理软件2009"));
}
