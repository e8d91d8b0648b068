/*
 * Turns user passwords into libsodium Argon2 hash strings and checks typed passwords against
 * either such a hash or the older reversible form that DecryptPass decodes. InitSodium runs before
 * each libsodium call here. RetireLegacy converts any stored value to a hash, falling back to the
 * hash of a random secret when the legacy value cannot be decoded.
 */
#include "PassHash.h"
#include "EncPass.h"
#include "UserError.h"
#include <sodium.h>
#include <stdexcept>

void InitSodium()
{
    // The static runs sodium_init once per process; a failed start stays false, so every later
    // call throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}

QString HashPassword(const QString &plain)
{
    InitSodium();
    const QByteArray pw = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // libsodium writes a NUL-terminated ASCII string, so reading it as Latin-1 keeps it unchanged.
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

PassCheck CheckPassword(const QString &typed, const QString &stored)
{
    if (IsPasswordHash(stored)) {
        InitSodium();
        const QByteArray pw = typed.toUtf8();
        const QByteArray h = stored.toLatin1();
        return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0 ? PassCheck::Match
                                                                                                : PassCheck::Wrong;
    }
    return DecryptPass(stored) == typed ? PassCheck::MatchLegacy : PassCheck::Wrong;
}

QString RetireLegacy(const QString &stored, bool *decoded)
{
    if (decoded)
        *decoded = true;
    if (IsPasswordHash(stored))
        return stored;
    try {
        return HashPassword(DecryptPass(stored));
    } catch (const UserError &) {
        if (decoded)
            *decoded = false;
        InitSodium();
        QByteArray secret(32, '\0');
        randombytes_buf(secret.data(), size_t(secret.size()));
        // The hex of 32 random bytes is a 64-character password that is shown to no one.
        return HashPassword(QString::fromLatin1(secret.toHex()));
    }
}
