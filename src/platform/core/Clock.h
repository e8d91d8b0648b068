#pragma once
#include <QDateTime>

// "Now" for the whole program; tests fix it so dates do not depend on the day they run.
namespace Clock {
QDateTime now();
QDate today();
void setFixed(const QDateTime &when); // an invalid value returns to the real clock
} // namespace Clock
