#pragma once
#include "Schema.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The data file: an SQLite database marked as ours (application_id), holding every
// table of the program and a salted verifier of the database password.
namespace DataFile {
constexpr int ApplicationId = 0x4B4F5256; // "KORV"
// The layout of the tables this version reads and writes (I_DbInfo 'Format').
constexpr int FormatVersion = Schema::FormatVersion;
// Reads the stored format of a data file (for checks that open the file themselves).
inline constexpr char FormatQuery[] = "SELECT Value FROM I_DbInfo WHERE Name='Format'";

struct ReportFormat {
    QString table; // R_Report or B_Report
    QString name;
    QString path; // relative to the program folder
};
// The report formats a new data file lists (templates shipped in Report/).
const QList<ReportFormat> &defaultReportFormats();

// Creates a new data file with every table, the first user and the default report
// formats. Refuses (returns false with a reason) when the file exists. mustChange: the
// first user's password is one others know, to be replaced at the first sign-in.
bool create(const QString &path, const QString &dbPassword, const QString &userName, const QString &userPassword,
            QString *error, bool mustChange = false);

// The same tables, indexes, first user and formats in an empty PostgreSQL database (uri),
// plus the date functions the program's statements use. Refuses a database that holds
// tables already. PostgreSQL's own login replaces the database password. mustChange: the
// first user must choose a new password at the first sign-in.
bool createServer(const QString &uri, const QString &userName, const QString &userPassword, QString *error,
                  bool mustChange = false);
// Converts a server data set made before users were server roles (one owner role,
// password hashes in I_SysUser): the roles, grants and functions, a login role per user
// without a password (their names go to *waiting), memberships from each user's stored
// rights, hashes removed. Run by the database's owner with CREATEROLE; running it again
// changes nothing more.
bool upgradeServer(const QString &uri, QStringList *waiting, QString *error);
// Whether the user of uri owns the server database (or may act as its owner).
bool ownsServer(const QString &uri, bool *owns, QString *error);
// The first rows of a new data set, on either.
bool fill(QSqlDatabase &db, const QString &userName, const QString &userPassword, QString *error,
          bool mustChange = false);
// Either storage: the users called name must choose a new password at their next sign-in (their
// password was set by someone else). Kept as I_DbInfo rows "MustChange:<user ID>", which
// the user's own password change removes.
bool markMustChange(QSqlDatabase &db, const QString &name, QString *error);
// The I_DbInfo name of that mark for a user.
QString mustChangeRow(int userId);
// How many tables the server database holds outside its own catalogues; -1 when it
// cannot be read. A new data set goes only into a database with none.
int serverTableCount(QSqlDatabase &db);

// Brings an open data file or server database of an older format up to this one where
// its data allows, by the steps of Schema::upgradeSteps() in one transaction; data that
// stays behind keeps working. Quiet: nothing is said, nothing thrown.
void upgrade(QSqlDatabase &db);
// The catalogue of an open data file (every object of sqlite_master: its type, name,
// table and statement with runs of blanks made one), sorted.
QStringList catalogue(QSqlDatabase &db);
// The catalogue a data file of format made by this program has, without the steps it
// holds back (deferred); empty for a format it does not know.
QStringList expectedCatalogue(int format, const QList<int> &deferred = {});
// Checks that db is a data file of this program opened with the right password.
// Returns an empty text when it is, else the reason.
QString verify(QSqlDatabase &db, const QString &dbPassword);
// The same on a file path (opens it read-only on a private connection), and that its
// catalogue is exactly the one its format has: no table, column, index, trigger or view
// more or less.
QString verifyFile(const QString &path, const QString &dbPassword);
// The size a whole file must have by its 100-byte SQLite header (page size × page count,
// where the header's change counters say the count holds), or 0 when it says nothing.
qint64 expectedSize(const QByteArray &header);
// True when the header's read and write versions are ones SQLite reads and writes (1 or 2):
// a file marked otherwise opens read-only or not at all.
bool knownVersions(const QByteArray &header);

// Runs one statement with bound values; false with the reason in *error. *changed,
// when given, receives the number of rows the statement changed.
bool run(QSqlDatabase &db, const QString &sql, const QVariantList &params, QString *error, int *changed = nullptr);

// SQLite URI that opens an existing file only (never creates one).
QString openUri(const QString &path, bool readOnly = false);
} // namespace DataFile
