// Creates a new, empty data file with the first user and the default report formats.
#include "DataFile.h"
#include "Settings.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: korvel-newdata PATH/Data.mdb\n"
                             "settings: KORVEL_DB_PASSWORD, KORVEL_FIRST_USER, KORVEL_FIRST_PASSWORD\n");
        return 2;
    }
    QString error;
    if (!DataFile::create(args[1], Settings::dbPassword(), Settings::firstUserName(),
                          Settings::firstUserPassword(), &error)) {
        std::fprintf(stderr, "korvel-newdata: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("created %s (first user: %s)\n", qPrintable(args[1]),
                qPrintable(Settings::firstUserName()));
    return 0;
}
