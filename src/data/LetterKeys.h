#pragma once
#include "LetterSeal.h"
#include <QDate>
#include <QList>
#include <QString>

// The office's letter signing keys (R_SignKey). The private key is stored sealed with a
// key derived (Argon2id) from the database password the program holds; on a server it is
// also out of every clerk's reach: only a function that checks the letter-print right
// returns it, and only that function's sibling adds a key.
namespace LetterKeys {
struct KeyInfo {
    QString keyId;
    QByteArray publicKey;
    QDate created;
    bool inUse = false;
};
// Every key of the office, the one in use first, then newest first.
QList<KeyInfo> all();
// The public key of a key identifier (empty when the office has no such key).
QByteArray publicKeyOf(const QString &keyId);
// The key that signs letters, made and stored the first time one is needed. Throws
// UserError when it cannot be read (no right, a sealed key that does not open).
LetterSeal::KeyPair signingKey();
// Makes a new key that signs from now on; the older ones stay for checking old letters.
KeyInfo makeNew();

// The sealed form of a private key under password, and back (nothing when it does not open).
QString Seal(const QByteArray &secretKey, const QString &password);
std::optional<QByteArray> Unseal(const QString &sealed, const QString &password);
} // namespace LetterKeys
