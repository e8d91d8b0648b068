/*
 * Answers now and today with the fixed moment while one is set, otherwise with the system clock.
 */
#include "Clock.h"

namespace {
QDateTime &fixed()
{
    static QDateTime f;
    return f;
}
} // namespace

namespace Clock {
QDateTime now() { return fixed().isValid() ? fixed() : QDateTime::currentDateTime(); }
QDate today() { return now().date(); }
void setFixed(const QDateTime &when) { fixed() = when; }
} // namespace Clock
