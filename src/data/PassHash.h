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
