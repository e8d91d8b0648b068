#include "AppPaths.h"
#include "CommandLine.h"
#include "DataCheck.h"
#include "DataCon.h"
#include "ErrorHandler.h"
#include "MainWindow.h"
#include "Splash.h"
#include "Startup.h"
#include "StartupProbe.h"
#include "UserHome.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    if (const int rc = CommandLine::handle(argc, argv); rc >= 0)
        return rc;
    KorvelApplication app(argc, argv);
    Startup::prepare(app);
    StartupProbe::install(app);

    FrmSplash = new TFrmSplash;
    FrmSplash->show();
    // Nothing else starts until the splash timer has fired once.
    while (FrmSplash->Timer1->isActive() && !StartupProbe::active())
        app.processEvents(QEventLoop::WaitForMoreEvents);

    QString error;
    if (!UserHome::prepare(AppPaths::home(), AppPaths::sharedDataDir(), &error))
        qWarning("korvel: %s", qPrintable(error));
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
