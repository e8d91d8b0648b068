#pragma once
#include <QString>

// The PostgreSQL server of the tests named *_pg: KORVEL_TEST_PGURI, or the URI that the
// throw-away cluster started by ctest wrote to KORVEL_TEST_PGURI_FILE.
namespace PgTest {
bool serverMode();  // KORVEL_TEST_MODE=server
QString adminUri(); // the cluster's superuser, on its maintenance database
// A new empty database on that server; returns its URI. Fails the test run when no
// server is there (a *_pg test without one is a broken set-up, not a skip).
QString freshDatabase();
// The same database as uri, with another user name and password.
QString withUser(const QString &uri, const QString &user, const QString &password);
} // namespace PgTest
