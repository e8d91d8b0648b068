#include "DataCheck.h"
#include "DataCon.h"
#include "ErrorHandler.h"
#include "Main.h"
#include "Splash.h"
#include "Startup.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    KorvelApplication app(argc, argv);
    Startup::prepare(app);

    FrmSplash = new TFrmSplash;
    FrmSplash->show();
    // Nothing else starts until the splash timer has fired once.
    while (FrmSplash->Timer1->isActive())
        app.processEvents(QEventLoop::WaitForMoreEvents);

    DataFrmCon = new TDataFrmCon;
    if (!DataFrmCon->DataModuleCreate() || !DataCheck::atStartup()) {
        delete FrmSplash;
        return 0;
    }
    DataCheck::install();
    FrmMain = new TFrmMain;
    delete FrmSplash;
    // Fill the screen also where no window manager maximises (a bare X server).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        FrmMain->setGeometry(screen->availableGeometry());
    FrmMain->showMaximized();
    const int rc = app.exec();
    delete FrmMain;
    delete DataFrmCon;
    return rc;
}
