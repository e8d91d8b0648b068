#include "AppPaths.h"
#include "CommandLine.h"
#include "DataCheck.h"
#include "DataCon.h"
#include "ErrorHandler.h"
#include "MainWindow.h"
#include "Session.h"
#include "Splash.h"
#include "Startup.h"
#include "StartupProbe.h"
#include "UserHome.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

int main(int argc, char **argv)
{
    if (const int rc = CommandLine::handle(argc, argv); rc >= 0)
        return rc;
    KorvelApplication app(argc, argv);
    Startup::prepare(app);
    StartupProbe::install(app);

    auto splash = std::make_unique<TFrmSplash>();
    splash->show();
    // Nothing else starts until the splash timer has fired once.
    while (splash->Timer1->isActive() && !StartupProbe::active())
        app.processEvents(QEventLoop::WaitForMoreEvents);

    QString error;
    if (!UserHome::prepare(AppPaths::home(), AppPaths::sharedDataDir(), &error))
        qWarning("korvel: %s", qPrintable(error));
    DataFrmCon = new TDataFrmCon;
    if (!DataFrmCon->DataModuleCreate() || !DataCheck::atStartup())
        return 0;
    DataCheck::install();
    // Who is signed in and what they opened, for as long as the program runs.
    Session session;
    int rc = 0;
    {
        TFrmMain frame(session);
        splash.reset();
        // Fill the screen also where no window manager maximises (a bare X server).
        if (QScreen *screen = QGuiApplication::primaryScreen())
            frame.setGeometry(screen->availableGeometry());
        frame.showMaximized();
        rc = app.exec();
    }
    delete DataFrmCon;
    return rc;
}
