// Creates a new, empty data file (or the same tables on a PostgreSQL server) with the
// first user and the default report formats;
// with --copy, moves a whole data set between a data file and a server;
// with --reset-user, lets a user back into an existing one; on a server, --add-user
// adds a user and --upgrade-server gives an older server data set its roles.
#include "AppPaths.h"
#include "DataCopy.h"
#include "DataFile.h"
#include "Database.h"
#include "Settings.h"
#include "Terminal.h"
#include "Rights.h"
#include "UserReset.h"
#include <algorithm>
#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace {
// Prints the accepted command forms and the environment settings, and returns exit code 2, kept
// apart from the 1 of a failed command.
int usage()
{
    std::fprintf(stderr,
                 "usage: korvel-newdata PATH/Data.mdb\n"
                 "       korvel-newdata --server postgresql://USER@HOST:PORT/DBNAME\n"
                 "       korvel-newdata --copy FROM TO   (each a data file or a postgresql:// URI)\n"
                 "       korvel-newdata --reset-user NAME [PATH/Data.mdb | postgresql://…]\n"
                 "         (without PATH: the server KORVEL_DATABASE names, else the data file)\n"
                 "       korvel-newdata --add-user NAME --rights P1,P12,… postgresql://…\n"
                 "       korvel-newdata --upgrade-server postgresql://OWNER@HOST:PORT/DBNAME\n"
                 "settings: KORVEL_DB_PASSWORD, KORVEL_FIRST_USER, KORVEL_FIRST_PASSWORD, KORVEL_DATABASE;\n"
                 "the server's password from PGPASSWORD or ~/.pgpass\n");
    return 2;
}

// Writes the reason to standard error with the program prefix and returns exit code 1 for main to
// pass on.
int fail(const QString &why)
{
    std::fprintf(stderr, "korvel-newdata: %s\n", qPrintable(why));
    return 1;
}

// The new password, never given on the command line: typed twice, or with once a single
// line of piped input (a script's). Trimmed as the program's own password windows do.
enum class Piped { TwoLines, OneLine };
// Returns the trimmed password, or nullopt with the reason in why when there is no input, the
// password is empty, or the two entries differ.
std::optional<QString> newPassword(const QString &name, Piped piped, QString *why)
{
    const auto first = Terminal::readSecret(QStringLiteral("New password for %1: ").arg(name));
    // A terminal always asks twice; piped input asks twice only for TwoLines, so an --add-user
    // script sends one line while --reset-user needs the password on two.
    const bool twice = isatty(STDIN_FILENO) || piped == Piped::TwoLines;
    // When the first read gives nothing, the second is skipped; with a single piped line, again is
    // the same text, so the comparison below passes.
    const auto again = first && twice ? Terminal::readSecret(QStringLiteral("Type it again: ")) : first;
    if (!first || !again) {
        *why = QStringLiteral("no password was typed; nothing was changed");
        return std::nullopt;
    }
    // Both entries are trimmed before comparing, so " abc" and "abc " match and "abc" is used.
    const QString password = first->trimmed();
    if (password.isEmpty()) {
        *why = QStringLiteral("the password is empty; nothing was changed");
        return std::nullopt;
    }
    if (password != again->trimmed()) {
        *why = QStringLiteral("the two passwords differ; nothing was changed");
        return std::nullopt;
    }
    return password;
}

// Refuses names with surrounding blanks, verifies a data file before asking for a password, then
// resets or creates the user with every permission.
int resetUser(const QString &name, const QString &path)
{
    // The login looks names up without blanks around them: such a name could not log in.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return fail(QStringLiteral("give the user name without blanks around it"));
    // Without a file named, KORVEL_DATABASE naming a server means that database.
    const bool server = Database::isServerUri(path) || (path.isEmpty() && Database::isServer());
    const QString uri = Database::isServerUri(path) ? path : Database::serverUri();
    // where is used only for messages and the file check, so the server URI loses its password
    // there, while uri keeps it for the connection.
    const QString where = server ? Database::withoutPassword(uri) : path.isEmpty() ? AppPaths::dataFile() : path;
    if (const QString why = server ? QString() : DataFile::verifyFile(where, Settings::dbPassword()); !why.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(where, why));
    QString error;
    const auto password = newPassword(name, Piped::TwoLines, &error);
    if (!password)
        return fail(error);
    // The outcome tells whether the user was created or an existing one reset, which chooses the
    // printed verb.
    const auto outcome = server ? UserReset::runOnServer(uri, name, *password, &error)
                                : UserReset::run(where, Settings::dbPassword(), name, *password, &error);
    if (outcome == UserReset::Outcome::Failed)
        return fail(error);
    std::printf("%s %s in %s: new password, every permission\n",
                outcome == UserReset::Outcome::Created ? "added user" : "reset user", qPrintable(name),
                qPrintable(where));
    return 0;
}

// Parses the comma list of rights, reads the password from one piped line or twice at a terminal,
// and creates the user with exactly those rights on the server.
int addUser(const QString &name, const QString &rightsText, const QString &uri)
{
    if (!Database::isServerUri(uri))
        return fail(QStringLiteral("--add-user works on a server: give postgresql://USER@HOST:PORT/DBNAME"));
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return fail(QStringLiteral("give the user name without blanks around it"));
    QList<Right> rights;
    // Codes match case-insensitively and without surrounding blanks, so "p1, P12" gives P1 and
    // P12; empty items from ",," are skipped and a repeated code is kept once.
    for (const QString &code : rightsText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QList<Right> all = Rights::all();
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](Right r) {
            return Rights::code(r).compare(code.trimmed(), Qt::CaseInsensitive) == 0;
        });
        // The first unknown code stops the command before any password is asked.
        if (it == all.cend())
            return fail(QStringLiteral("%1 is not a right; the rights are P1 … P%2").arg(code).arg(Rights::Count));
        if (!rights.contains(*it))
            rights << *it;
    }
    QString error;
    const auto password = newPassword(name, Piped::OneLine, &error);
    if (!password)
        return fail(error);
    if (!UserReset::addOnServer(uri, name, *password, rights, &error))
        return fail(error);
    QStringList codes;
    for (Right r : rights)
        codes << Rights::code(r);
    std::printf("added user %s in %s: %s\n", qPrintable(name), qPrintable(Database::withoutPassword(uri)),
                qPrintable(codes.isEmpty() ? QStringLiteral("no rights") : codes.join(QLatin1Char(','))));
    return 0;
}

// Gives an older server data set its roles; waiting receives the users left without a password,
// each printed with the command that sets one.
int upgradeServer(const QString &uri)
{
    if (!Database::isServerUri(uri))
        return fail(QStringLiteral("give the server as postgresql://OWNER@HOST:PORT/DBNAME"));
    QStringList waiting;
    QString error;
    if (!DataFile::upgradeServer(uri, &waiting, &error))
        return fail(error + QStringLiteral("\nnothing was changed"));
    std::printf("%s: every user signs in as a database role of their name; the rights are grants\n",
                qPrintable(Database::withoutPassword(uri)));
    for (const QString &name : waiting)
        std::printf("  %s has no password yet: korvel-newdata --reset-user %s URI, or the user window\n",
                    qPrintable(name), qPrintable(name));
    return 0;
}

// Copies the whole data set and prints, for each table, the row count, column sums to two decimals
// and the first 16 characters of its value digest, as DataCopy reports them from both ends.
int copy(const QString &from, const QString &to)
{
    QList<DataCopy::TableTotals> totals;
    QString error;
    if (!DataCopy::copy(from, to, Settings::dbPassword(), &totals, &error))
        return fail(QStringLiteral("%1\nnothing was copied; %2 is as it was").arg(error, DataCopy::label(to)));
    std::printf("copied %s to %s; checked in both:\n", qPrintable(DataCopy::label(from)),
                qPrintable(DataCopy::label(to)));
    for (const auto &t : totals) {
        // arg(t.table, -12) left-aligns the table name in 12 characters so the counts line up.
        QString line = QStringLiteral("  %1: %2 rows").arg(t.table, -12).arg(t.rows);
        for (const auto &[column, sum] : t.sums)
            line += QStringLiteral(", %1 %2").arg(column).arg(sum, 0, 'f', 2);
        line += QStringLiteral(", values %1").arg(t.digest.left(16));
        std::printf("%s\n", qPrintable(line));
    }
    for (const auto &t : totals) {
        if (t.passwordsRetired > 0)
            std::printf("%d old-style password(s) in %s were stored as hashes on the way\n", t.passwordsRetired,
                        qPrintable(t.table));
        // Each user whose old password could not be read is named together with the reset command
        // that lets them back in.
        for (const QString &user : t.passwordsLost)
            std::printf("the old-style password of user %s could not be read: the user is kept but cannot sign in"
                        " until reset (korvel-newdata --reset-user %s)\n",
                        qPrintable(user), qPrintable(user));
    }
    return 0;
}
} // namespace

// Arguments are matched by exact count and position, so an option with a missing or extra argument
// falls through to the usage text.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The optional fourth argument is the data file or server URI; without it, resetUser chooses
    // the default.
    if (args.size() >= 3 && args.size() <= 4 && args[1] == QLatin1String("--reset-user"))
        return resetUser(args[2], args.size() == 4 ? args[3] : QString());
    if (args.size() == 6 && args[1] == QLatin1String("--add-user") && args[3] == QLatin1String("--rights"))
        return addUser(args[2], args[4], args[5]);
    if (args.size() == 3 && args[1] == QLatin1String("--upgrade-server"))
        return upgradeServer(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--copy"))
        return copy(args[2], args[3]);
    QString error;
    // Creates the tables on the server, with the first user's name and password taken from the
    // settings.
    if (args.size() == 3 && args[1] == QLatin1String("--server")) {
        if (!Database::isServerUri(args[2]))
            return fail(QStringLiteral("give the server as postgresql://USER@HOST:PORT/DBNAME"));
        if (!DataFile::createServer(args[2], Settings::firstUserName(), Settings::firstUserPassword(), &error, true))
            return fail(error);
        std::printf("created the tables in %s (first user: %s)\n", qPrintable(Database::withoutPassword(args[2])),
                    qPrintable(Settings::firstUserName()));
        return 0;
    }
    // Any other shape, or a lone argument starting with "--", gets the usage text, so an unknown
    // option is never taken as a file name to create.
    if (args.size() != 2 || args[1].startsWith(QLatin1String("--")))
        return usage();
    // The data file is created with the data-file password from the settings along with the first
    // user.
    if (!DataFile::create(args[1], Settings::dbPassword(), Settings::firstUserName(), Settings::firstUserPassword(),
                          &error, true))
        return fail(error);
    std::printf("created %s (first user: %s)\n", qPrintable(args[1]), qPrintable(Settings::firstUserName()));
    return 0;
}
