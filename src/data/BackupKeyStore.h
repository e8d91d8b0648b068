#pragma once
#include <QByteArray>
#include <QString>

// On a server the public part of the office's backup key is shared by every PC: one
// I_DbInfo row that every user reads, written only through the server's function, which
// refuses a caller without the backup right. Nothing secret is kept in it.
namespace BackupKeyStore {
inline constexpr QLatin1StringView Row{"BackupKey"}; // its name in I_DbInfo
// Reads the row on a connection of its own, so any thread may call it. False, with
// *error, when the server cannot be read; *value is empty when no key was set.
bool read(QByteArray *value, QString *error);
// Puts value in place of the row, as the signed-in user on a connection of its own. False,
// with the server's reason in *error, when it refuses.
bool write(const QByteArray &value, QString *error);
} // namespace BackupKeyStore
