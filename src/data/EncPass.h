#pragma once
#include <QString>

// The classic reversible password form: each GBK byte XOR a fixed 8-byte key,
// written as two upper-case hex digits. Kept to read older data files; new
// passwords are stored as hashes (PassHash.h).
QString EncryptPass(const QString &plain);
// Throws UserError when a pair is not two hex digits; a trailing odd character is ignored.
QString DecryptPass(const QString &encoded);
