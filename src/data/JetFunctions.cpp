/*
 * Supplies SQLite with the scalar functions DATEPART, DATEDIFF and NOW, working like the Jet ones
 * the program's statements are written with. parse turns text into a date-time, then datePart and
 * dateDiff do the arithmetic. The SQLite wrappers return NULL for a null argument, an unparsable
 * date or an unknown interval, and they try a fast path first for ten-character yyyy-MM-dd text.
 * install registers the three wrappers on the connection's handle, and does nothing for other
 * drivers.
 */
#include "JetFunctions.h"
#include "Clock.h"
#include "FileRows.h"
#include <QSqlDriver>
#include <sqlite3.h>

namespace JetFunctions {
QDateTime parse(const QString &text)
{
    const QString t = text.trimmed();
    // The first 19 characters, with the space made a T, parse as ISO, and anything after is
    // dropped. For example, "2009-01-05 08:30:00.5" gives 08:30:00. When that fails, the first 10
    // characters are read as a date at midnight.
    QDateTime dt = QDateTime::fromString(t.left(19).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

qint64 datePart(const QString &interval, const QDateTime &when, bool *ok)
{
    // Intervals are matched without regard to case. An unknown interval sets *ok false and returns
    // 0.
    const QString i = interval.toLower();
    const QDate d = when.date();
    *ok = true;
    if (i == QLatin1String("yyyy"))
        return d.year();
    if (i == QLatin1String("q"))
        return (d.month() - 1) / 3 + 1;
    if (i == QLatin1String("m"))
        return d.month();
    if (i == QLatin1String("y"))
        return d.dayOfYear();
    if (i == QLatin1String("d"))
        return d.day();
    // Qt numbers Monday 1 through Sunday 7; %7+1 turns Sunday 7 into 1 and Monday 1 into 2.
    if (i == QLatin1String("w"))
        return d.dayOfWeek() % 7 + 1; // Sunday = 1
    if (i == QLatin1String("h"))
        return when.time().hour();
    if (i == QLatin1String("n"))
        return when.time().minute();
    if (i == QLatin1String("s"))
        return when.time().second();
    *ok = false;
    return 0;
}

qint64 dateDiff(const QString &interval, const QDateTime &from, const QDateTime &to, bool *ok)
{
    const QString i = interval.toLower();
    *ok = true;
    // Jet counts boundaries crossed: days between calendar dates, not 24-hour spans.
    if (i == QLatin1String("d") || i == QLatin1String("y"))
        return from.date().daysTo(to.date());
    if (i == QLatin1String("yyyy"))
        return to.date().year() - from.date().year();
    // For example, 2009-12-31 to 2010-01-01 gives 12+1-12 = 1 month.
    if (i == QLatin1String("m"))
        return (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    // For example, December 2009 to January 2010 gives 4+0-3 = 1 quarter.
    if (i == QLatin1String("q"))
        return (to.date().year() - from.date().year()) * 4 + (to.date().month() - 1) / 3
            - (from.date().month() - 1) / 3;
    // Both times are read as UTC wall-clock time, so daylight-saving changes do not shift the
    // counts. The divisions count boundaries crossed, so 10:59 to 11:01 gives 1 hour.
    const auto secs = [](const QDateTime &t) { return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch(); };
    if (i == QLatin1String("h"))
        return secs(to) / 3600 - secs(from) / 3600;
    if (i == QLatin1String("n"))
        return secs(to) / 60 - secs(from) / 60;
    if (i == QLatin1String("s"))
        return secs(to) - secs(from);
    *ok = false;
    return 0;
}
} // namespace JetFunctions

namespace {
QString textArg(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    // A null SQL value gives a null QString, which parse turns into an invalid date-time.
    return p ? QString::fromUtf8(p) : QString();
}

// A stored date in the data file's own form, "yyyy-MM-dd", read without building strings:
// the task list computes a countdown with Datediff for every row it reads.
bool plainDate(sqlite3_value *v, QDate *out)
{
    // Needs exactly ten bytes, dashes at positions 4 and 7 and digits elsewhere. A date such as
    // 2009-02-30 fails isValid, and the caller then falls back to parse.
    if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 10)
        return false;
    const unsigned char *p = sqlite3_value_text(v);
    int digits[8], k = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            if (p[i] != '-')
                return false;
        } else if (p[i] < '0' || p[i] > '9') {
            return false;
        } else {
            digits[k++] = p[i] - '0';
        }
    }
    *out = QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                 digits[6] * 10 + digits[7]);
    return out->isValid();
}

void datePartFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A null date gives NULL, not 0.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A plain stored date is read without building strings or a date-time (the charts group
    // every row of a set by its month); its time parts are midnight's.
    QDate day;
    QDateTime when;
    if (plainDate(argv[1], &day))
        when = QDateTime(day, QTime(0, 0), Qt::UTC);
    else
        when = JetFunctions::parse(textArg(argv[1]));
    bool ok = false;
    // An invalid date leaves ok false, so the result is NULL.
    const qint64 r = when.isValid() ? JetFunctions::datePart(textArg(argv[0]), when, &ok) : 0;
    if (ok)
        sqlite3_result_int64(ctx, r);
    else
        sqlite3_result_null(ctx);
}

bool isDayInterval(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    // Checks the interval without building a QString, ignoring case.
    return p && (qstricmp(p, "d") == 0 || qstricmp(p, "y") == 0);
}

void dateDiffFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QDate from, to;
    // This gives the same count dateDiff would give, since "d" and "y" only use calendar dates.
    // Any other interval or date text takes the full parse.
    if (isDayInterval(argv[0]) && plainDate(argv[1], &from) && plainDate(argv[2], &to)) {
        sqlite3_result_int64(ctx, from.daysTo(to));
        return;
    }
    const QDateTime a = JetFunctions::parse(textArg(argv[1]));
    const QDateTime b = JetFunctions::parse(textArg(argv[2]));
    bool ok = false;
    const qint64 r = (a.isValid() && b.isValid()) ? JetFunctions::dateDiff(textArg(argv[0]), a, b, &ok) : 0;
    if (ok)
        sqlite3_result_int64(ctx, r);
    else
        sqlite3_result_null(ctx);
}

void nowFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray t = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text before t is freed.
    sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
}
} // namespace

bool JetFunctions::install(const QSqlDatabase &db)
{
    // A database server holds these functions itself (made with its schema).
    if (db.driverName() != QLatin1String("QSQLITE"))
        return true;
    sqlite3 *h = FileRows::handle(db);
    // No native handle means the functions cannot be registered.
    if (!h)
        return false;
    const int flags = SQLITE_UTF8; // now() depends on the clock: not deterministic
    // The && stops at the first registration that fails, and the result is then false.
    return sqlite3_create_function(h, "DATEPART", 2, flags, nullptr, datePartFn, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(h, "DATEDIFF", 3, flags, nullptr, dateDiffFn, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(h, "NOW", 0, flags, nullptr, nowFn, nullptr, nullptr) == SQLITE_OK;
}
