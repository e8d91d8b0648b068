// Creates a new, empty data file (or the same tables on a PostgreSQL server) with the
// first user and the default report formats;
// with --copy, moves a whole data set between a data file and a server;
// with --reset-user, lets a user back into an existing one.
#include "AppPaths.h"
#include "DataCopy.h"
#include "DataFile.h"
#include "Database.h"
#include "Settings.h"
#include "Terminal.h"
#include "UserReset.h"
#include <QCoreApplication>
#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr,
                 "usage: korvel-newdata PATH/Data.mdb\n"
                 "       korvel-newdata --server postgresql://USER@HOST:PORT/DBNAME\n"
                 "       korvel-newdata --copy FROM TO   (each a data file or a postgresql:// URI)\n"
                 "       korvel-newdata --reset-user NAME [PATH/Data.mdb]\n"
                 "         (without PATH: the server KORVEL_DATABASE names, else the data file)\n"
                 "settings: KORVEL_DB_PASSWORD, KORVEL_FIRST_USER, KORVEL_FIRST_PASSWORD, KORVEL_DATABASE;\n"
                 "the server's password from PGPASSWORD or ~/.pgpass\n");
    return 2;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "korvel-newdata: %s\n", qPrintable(why));
    return 1;
}

// The password is typed twice at the terminal, never given on the command line.
int resetUser(const QString &name, const QString &path)
{
    // The login looks names up without blanks around them: such a name could not log in.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return fail(QStringLiteral("give the user name without blanks around it"));
    // Without a file named, KORVEL_DATABASE naming a server means that database.
    const bool server = path.isEmpty() && Database::isServer();
    const QString where = server ? Database::displayName() : path.isEmpty() ? AppPaths::dataFile() : path;
    if (const QString why = server ? QString() : DataFile::verifyFile(where, Settings::dbPassword()); !why.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(where, why));
    const auto first = Terminal::readSecret(QStringLiteral("New password for %1: ").arg(name));
    const auto again = first ? Terminal::readSecret(QStringLiteral("Type it again: ")) : std::nullopt;
    if (!first || !again)
        return fail(QStringLiteral("no password was typed; nothing was changed"));
    // Trimmed as the program's own password windows do.
    const QString password = first->trimmed();
    if (password.isEmpty())
        return fail(QStringLiteral("the password is empty; nothing was changed"));
    if (password != again->trimmed())
        return fail(QStringLiteral("the two passwords differ; nothing was changed"));
    QString error;
    const auto outcome = server ? UserReset::runOnServer(Database::serverUri(), name, password, &error)
                                : UserReset::run(where, Settings::dbPassword(), name, password, &error);
    if (outcome == UserReset::Outcome::Failed)
        return fail(error);
    std::printf("%s %s in %s: new password, every permission\n",
                outcome == UserReset::Outcome::Created ? "added user" : "reset user", qPrintable(name),
                qPrintable(where));
    return 0;
}

int copy(const QString &from, const QString &to)
{
    QList<DataCopy::TableTotals> totals;
    QString error;
    if (!DataCopy::copy(from, to, Settings::dbPassword(), &totals, &error))
        return fail(QStringLiteral("%1\nnothing was copied; %2 is as it was").arg(error, DataCopy::label(to)));
    std::printf("copied %s to %s; checked in both:\n", qPrintable(DataCopy::label(from)),
                qPrintable(DataCopy::label(to)));
    for (const auto &t : totals) {
        QString line = QStringLiteral("  %1: %2 rows").arg(t.table, -12).arg(t.rows);
        for (const auto &[column, sum] : t.sums)
            line += QStringLiteral(", %1 %2").arg(column).arg(sum, 0, 'f', 2);
        std::printf("%s\n", qPrintable(line));
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.size() <= 4 && args[1] == QLatin1String("--reset-user"))
        return resetUser(args[2], args.size() == 4 ? args[3] : QString());
    if (args.size() == 4 && args[1] == QLatin1String("--copy"))
        return copy(args[2], args[3]);
    QString error;
    if (args.size() == 3 && args[1] == QLatin1String("--server")) {
        if (!Database::isServerUri(args[2]))
            return fail(QStringLiteral("give the server as postgresql://USER@HOST:PORT/DBNAME"));
        if (!DataFile::createServer(args[2], Settings::firstUserName(), Settings::firstUserPassword(), &error))
            return fail(error);
        std::printf("created the tables in %s (first user: %s)\n", qPrintable(Database::withoutPassword(args[2])),
                    qPrintable(Settings::firstUserName()));
        return 0;
    }
    if (args.size() != 2 || args[1].startsWith(QLatin1String("--")))
        return usage();
    if (!DataFile::create(args[1], Settings::dbPassword(), Settings::firstUserName(), Settings::firstUserPassword(),
                          &error))
        return fail(error);
    std::printf("created %s (first user: %s)\n", qPrintable(args[1]), qPrintable(Settings::firstUserName()));
    return 0;
}
