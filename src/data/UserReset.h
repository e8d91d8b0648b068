#pragma once
#include "Rights.h"
#include <QList>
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
// The same on the data set of a PostgreSQL server (uri), in one transaction: the user's
// login role gets the password and every right's group. Only for a role that may manage
// users there (CREATEROLE or the data set's administrator role); refused otherwise.
Outcome runOnServer(const QString &uri, const QString &name, const QString &password, QString *error);
// A new user of the server's data set with exactly rights, refused as runOnServer is.
bool addOnServer(const QString &uri, const QString &name, const QString &password, const QList<Right> &rights,
                 QString *error);
} // namespace UserReset
