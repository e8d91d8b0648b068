#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Encrypted backups. The office's passphrase (Argon2id) makes a key pair; only its public
// half is kept (Backup/Backup.key, or the server's row in server mode), so a backup is
// encrypted without asking anybody and only the passphrase opens it again. Each file gets
// a random key, sealed to that public key in its header, and its bytes go through
// libsodium's secretstream (XChaCha20-Poly1305) in 1 MB chunks, so a changed, cut or
// lengthened file is refused.
namespace BackupCrypt {
struct OfficeKey {
    QByteArray officeId; // 16 random bytes: tells the files of one office from another's
    QByteArray salt;     // Argon2id's
    quint64 ops = 0;     // Argon2id's limits, as used when the passphrase was set
    quint64 mem = 0;
    QByteArray publicKey; // X25519
};

QString keyFile(); // Backup/Backup.key
// The office's key, when a passphrase was set: Backup/Backup.key beside a data file; on a
// server the server's copy, which every PC shares. A PC's own key file from before is taken
// up into a server that has none. False, with *error, when the server cannot be read.
bool readOfficeKey(std::optional<OfficeKey> *key, QString *error);
// As readOfficeKey; nothing when it cannot be read.
std::optional<OfficeKey> officeKey();
// Sets (or changes) the passphrase; a change keeps the office's id. Files made before
// keep opening with the passphrase they were made with. On a server only a user with the
// backup right may (the server refuses the others).
bool setPassphrase(const QString &passphrase, QString *error);

// True when the file starts like an encrypted backup of ours.
bool isEncrypted(const QString &path);

// Writes plain encrypted for key into dest (through a temporary file beside it).
bool encryptFile(const QString &plain, const QString &dest, const OfficeKey &key, QString *error);
// Reads n bytes at offset into buf (called in order, from the start); returns how many it read.
using Source = std::function<qint64(char *buf, qint64 n, qint64 offset)>;
// Writes the total bytes of source encrypted for key into the new file tmp, the same format
// as encryptFile, and leaves giving it its name to the caller. A failure removes tmp.
bool encryptInto(const Source &source, qint64 total, const QString &tmp, const OfficeKey &key, QString *error);

enum class Opened { Done, WrongPassphrase, Damaged, OtherOffice, Failed };
// Decrypts enc into dest (a new file). Anything but Done leaves no dest behind; *error
// says why in words for the user. OtherOffice when this office has a key of another id.
Opened decryptFile(const QString &enc, const QString &passphrase, const QString &dest, QString *error);
} // namespace BackupCrypt
