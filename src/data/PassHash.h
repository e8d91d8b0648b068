#pragma once
#include <QString>

// Stored user passwords: salted Argon2id hashes (libsodium). Older data files hold
// the reversible hex form of EncryptPass, which is still accepted at login.
void InitSodium();
QString HashPassword(const QString &plain);
bool IsPasswordHash(const QString &stored);

enum class PassCheck { Wrong, Match, MatchLegacy };
// Compares a typed password with a stored one, exactly (case counts, no trimming).
// A legacy value that is not hex text raises DecryptPass's conversion error.
PassCheck CheckPassword(const QString &typed, const QString &stored);

// The hash that takes the place of a stored value: the value itself when it is a hash
// already; for the legacy form, the hash of the password it decodes to. A legacy value
// that decodes to nothing gives the hash of a random secret nobody knows (*decoded false):
// the user stays, and signs in again only after a reset.
QString RetireLegacy(const QString &stored, bool *decoded = nullptr);
