#pragma once
#include <QString>

// The way back into a data file nobody can log in to or manage: for whoever can reach
// the file, with the program closed.
namespace UserReset {
enum class Outcome { Changed, Created, Failed };

// Gives the user name the password (stored as a salted hash, as everywhere) and every
// permission, adding the user when there is none of that name. The file must be a data
// file of this program opened with dbPassword. Refuses, changing nothing, while another
// program is writing to the file. On Failed, *error says why.
Outcome run(const QString &path, const QString &dbPassword, const QString &name, const QString &password,
            QString *error);
// The same on the data set of a PostgreSQL server (uri), in one transaction; the server's
// own sign-in replaces the database password.
Outcome runOnServer(const QString &uri, const QString &name, const QString &password, QString *error);
} // namespace UserReset
