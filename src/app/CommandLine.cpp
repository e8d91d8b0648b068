/*
 * Scans the arguments for the help and version flags before any application object exists. It
 * prints either the version line or a usage text naming the resolved data home and database. Any
 * other case returns -1, so startup goes on.
 */
#include "CommandLine.h"
#include "Database.h"
#include "AppPaths.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace CommandLine {
int handle(int argc, char **argv)
{
    bool help = false, version = false;
    // Unknown arguments are ignored. When both flags are given, as in -h -v, help wins.
    for (int i = 1; i < argc; ++i) {
        help = help || !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
        version = version || !std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v");
    }
    // Version alone prints one line and never creates an application object.
    if (version && !help) {
        std::printf("korvel %s\n", KORVEL_VERSION);
        return 0;
    }
    if (!help)
        return -1;
    QCoreApplication app(argc, argv); // the program's path, for the data home
    // The data home is printed even when a server database is in use, since the help text places
    // Data/, Report/ and Backup/ there.
    const AppPaths::Home home = AppPaths::home();
    std::printf(
        "Usage: korvel [--help | --version]\n"
        "施工经营管理系统 %s: letters, bid projects, staff, users, reports and backups\n"
        "of a construction company's business office.\n\n"
        "Data home (Data/, Report/, Backup/): %s\n"
        "  KORVEL_HOME when set; else the program's folder when writable;\n"
        "  else $XDG_DATA_HOME/korvel (~/.local/share/korvel).\n"
        "Database: %s\n\n"
        "Settings (environment):\n"
        "  KORVEL_HOME            the data home\n"
        "  KORVEL_DB_PASSWORD     the data file's database password\n"
        "  KORVEL_FIRST_USER      first user of a new data file (admin)\n"
        "  KORVEL_FIRST_PASSWORD  that user's password (admin)\n"
        "  KORVEL_DATABASE        postgresql://USER@HOST:PORT/DBNAME: a shared database\n"
        "                         on a PostgreSQL server in place of the data file\n",
        KORVEL_VERSION, qPrintable(home.dir),
        qPrintable(Database::isServer() ? Database::displayName() : home.dir + QStringLiteral("/Data/Data.mdb")));
    return 0;
}
} // namespace CommandLine
