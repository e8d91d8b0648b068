/*
 * Keeps the office's letter signing key pairs, with the private half sealed under a key derived
 * from the database password. On a server, adding and fetching the key go through two database
 * functions, and a refusal state from either becomes a UserError. On a file database, store and
 * sealedInUse work on R_SignKey directly. signingKey fetches the sealed key in use, or makes and
 * stores one when there is none; otherwise it unseals the key, rebuilds the public half and caches
 * the result in statics. Seal and Unseal share the layout of salt, then nonce, then box, in
 * base64.
 */
#include "LetterKeys.h"
#include "DataCon.h"
#include "PassHash.h"
#include "Settings.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include "TransactionGuard.h"
#include "UserError.h"
#include <sodium.h>
#include <stdexcept>

namespace {
bool server() { return DataFrmCon->IsServer(); }

QByteArray base64(const QString &text) { return QByteArray::fromBase64(text.toLatin1()); }

QString refusedText() { return QStringLiteral("没有打印介绍信的权限，不能使用签名密钥。"); }

// Stores a new key pair as the one in use.
void store(const LetterSeal::KeyPair &k)
{
    const QString keyId = LetterSeal::KeyId(k.publicKey);
    const QString pub = QString::fromLatin1(k.publicKey.toBase64());
    // The key is sealed with the current password, so after that password changes Unseal fails and
    // signingKey throws.
    const QString sealed = LetterKeys::Seal(k.secretKey, Settings::dbPassword());
    QSqlDatabase db = DataFrmCon->ADOConData();
    if (server()) {
        try {
            SqlRun::run(db, QStringLiteral("SELECT korvel_add_sign_key(?, ?, ?)"), {keyId, pub, sealed});
        } catch (const SqlFault::Error &e) {
            // An error with this state becomes the missing-right message; any other error is
            // rethrown unchanged.
            if (e.state() == "42501")
                throw UserError(refusedText());
            throw;
        }
        return;
    }
    // Clearing every InUse flag and inserting the new key happen in one transaction, so a failure
    // leaves the previous key in use.
    TransactionGuard tx;
    SqlRun::run(db, QStringLiteral("UPDATE R_SignKey SET InUse=0"));
    SqlRun::run(db,
                QStringLiteral("INSERT INTO R_SignKey (KeyId, PublicKey, SecretKey, Created, InUse)"
                               " VALUES (?, ?, ?, ?, 1)"),
                {keyId, pub, sealed, QDate::currentDate().toString(Qt::ISODate)});
    tx.commit();
}

// The sealed private key in use, or empty when the office has none yet.
QString sealedInUse()
{
    QSqlDatabase db = DataFrmCon->ADOConData();
    if (server()) {
        try {
            const auto r = SqlRun::run(db, QStringLiteral("SELECT korvel_sign_key()"));
            return r.rows.isEmpty() ? QString() : r.rows.first().value(0).toString();
        } catch (const SqlFault::Error &e) {
            if (e.state() == "42501")
                throw UserError(refusedText());
            throw;
        }
    }
    // If several rows are marked in use, the one with the highest ID is taken.
    const auto r = SqlRun::run(db, QStringLiteral("SELECT SecretKey FROM R_SignKey WHERE InUse=1 ORDER BY ID DESC"));
    return r.rows.isEmpty() ? QString() : r.rows.first().value(0).toString();
}
} // namespace

namespace LetterKeys {

QList<KeyInfo> all()
{
    const auto r = SqlRun::run(DataFrmCon->ADOConData(),
                               QStringLiteral("SELECT KeyId, PublicKey, Created, InUse FROM R_SignKey"
                                              " ORDER BY InUse DESC, ID DESC"));
    QList<KeyInfo> out;
    for (const QVariantList &row : r.rows)
        out << KeyInfo{row.value(0).toString(), base64(row.value(1).toString()), row.value(2).toDate(),
                       row.value(3).toInt() == 1};
    return out;
}

QByteArray publicKeyOf(const QString &keyId)
{
    const auto r = SqlRun::run(DataFrmCon->ADOConData(),
                               QStringLiteral("SELECT PublicKey FROM R_SignKey WHERE KeyId=?"), {keyId});
    for (const QVariantList &row : r.rows) {
        const QByteArray key = base64(row.value(0).toString());
        // A row whose stored public key does not give back the requested identifier is skipped, so
        // any key returned matches keyId.
        if (LetterSeal::KeyId(key) == keyId)
            return key;
    }
    return {};
}

LetterSeal::KeyPair signingKey()
{
    const QString sealed = sealedInUse();
    if (sealed.isEmpty()) {
        const LetterSeal::KeyPair k = LetterSeal::NewKeyPair();
        store(k);
        return k;
    }
    // Deriving the sealing key takes a moment: the last key opened is kept for the next letter.
    static QString lastSealed, lastPassword;
    static LetterSeal::KeyPair last;
    const QString password = Settings::dbPassword();
    if (sealed == lastSealed && password == lastPassword)
        return last;
    const std::optional<QByteArray> secret = Unseal(sealed, password);
    // A wrong password gives nullopt; the size check refuses a box that opens but does not hold an
    // Ed25519 secret key.
    if (!secret || secret->size() != crypto_sign_SECRETKEYBYTES)
        throw UserError(QStringLiteral("签名密钥无法打开：数据库密码与生成密钥时不同。"));
    LetterSeal::KeyPair k;
    k.secretKey = *secret;
    // The public half is computed from the secret key instead of being read from the table.
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                                 reinterpret_cast<const unsigned char *>(k.secretKey.constData()));
    lastSealed = sealed, lastPassword = password, last = k;
    return k;
}

KeyInfo makeNew()
{
    const LetterSeal::KeyPair k = LetterSeal::NewKeyPair();
    store(k);
    // Created is today's date, the same date store writes for a file database.
    return {LetterSeal::KeyId(k.publicKey), k.publicKey, QDate::currentDate(), true};
}

namespace {
QByteArray sealingKey(const QString &password, const QByteArray &salt)
{
    const QByteArray pw = password.toUtf8();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    // The same password and salt always derive the same key; a nonzero return throws.
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(key.data()), quint64(key.size()), pw.constData(),
                      quint64(pw.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while deriving the key of the signing key");
    return key;
}
} // namespace

// salt | nonce | box, in base64.
QString Seal(const QByteArray &secretKey, const QString &password)
{
    // Sodium is set up before randombytes_buf is used.
    InitSodium();
    QByteArray salt(crypto_pwhash_SALTBYTES, Qt::Uninitialized), nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    // A fresh salt and nonce are drawn on each call, so sealing the same key twice gives different
    // text.
    const QByteArray key = sealingKey(password, salt);
    QByteArray box(crypto_secretbox_MACBYTES + secretKey.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(box.data()),
                          reinterpret_cast<const unsigned char *>(secretKey.constData()), quint64(secretKey.size()),
                          reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(key.constData()));
    // For a 64-byte secret key this is 16 salt + 24 nonce + 80 box = 120 bytes before base64.
    return QString::fromLatin1((salt + nonce + box).toBase64());
}

std::optional<QByteArray> Unseal(const QString &sealed, const QString &password)
{
    InitSodium();
    const QByteArray all = QByteArray::fromBase64(sealed.toLatin1());
    const qsizetype head = crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
    // Data shorter than the header plus the MAC, or with a box over 1024 bytes, is refused before
    // the costly derivation.
    if (all.size() < head + qsizetype(crypto_secretbox_MACBYTES) || all.size() > head + 1024)
        return std::nullopt;
    const QByteArray key = sealingKey(password, all.left(crypto_pwhash_SALTBYTES));
    const QByteArray box = all.mid(head);
    // The opened key is the box without its MAC.
    QByteArray out(box.size() - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(out.data()),
                                   reinterpret_cast<const unsigned char *>(box.constData()), quint64(box.size()),
                                   reinterpret_cast<const unsigned char *>(all.constData() + crypto_pwhash_SALTBYTES),
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    // Reached only when the MAC checks under the derived key.
    return out;
}

} // namespace LetterKeys
