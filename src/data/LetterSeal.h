#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

// The signed text a printed letter carries in its QR code: the letter's facts in plain
// lines any phone shows, then an Ed25519 signature (libsodium) over exactly those lines.
// Pure functions: no data file, no window; the verifier tool uses them alone.
namespace LetterSeal {

// What a letter's code vouches for. setId and number find the letter again in the data.
struct Fields {
    QString company;
    qint64 setId = 0;
    qint64 number = 0;
    QString project;
    QString person;
    QDate issued;
    QDate lapses; // the last day the letter is valid
    bool operator==(const Fields &) const = default;
};

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

KeyPair NewKeyPair();
// The short identifier printed with every signature: 16 hex digits of the key's hash.
QString KeyId(const QByteArray &publicKey);
// The whole hash of the key in groups of four, for reading out to a partner.
QString Fingerprint(const QByteArray &publicKey);

// The text for the code: the field lines, the key line and the signature line.
QString Sign(const Fields &fields, const KeyPair &key);

struct Parsed {
    Fields fields;
    QString keyId;
    QByteArray signature;
    QByteArray message; // the bytes the signature covers
};
// Reads a signed text; nothing (and *why says what is wrong) for anything that is not one.
std::optional<Parsed> Parse(const QString &text, QString *why = nullptr);

enum class Verdict { Genuine, Voided, Lapsed, Altered, UnknownKey, NoSuchLetter, NotALetter };
QString VerdictText(Verdict verdict);

// The letter as the data holds it, for comparing with what the code says.
struct StoredLetter {
    Fields fields;
    bool voided = false;
};

struct Result {
    Verdict verdict = Verdict::NotALetter;
    QString reason;
    std::optional<Parsed> parsed;
};

// publicKeyOf: the public key of a key identifier, empty when the key is not known.
// stored: the stored letter of (set, number), nothing when there is none; left out (an
// empty function) where no data is at hand, and then only the text and the dates count.
using KeyLookup = std::function<QByteArray(const QString &keyId)>;
using LetterLookup = std::function<std::optional<StoredLetter>(qint64 setId, qint64 number)>;
Result Check(const QString &text, const KeyLookup &publicKeyOf, const LetterLookup &stored, const QDate &today);

// A public key as handed to partners: a short text file with the key and its identifier.
QString PublicKeyFileText(const QByteArray &publicKey, const QString &company);
// The keys of such a file (several files may be pasted together); empty when none is readable.
QList<QByteArray> ReadPublicKeys(const QByteArray &fileText);

// The most text a code may hold; longer input is refused before any work.
constexpr int MaxTextBytes = 2048;

} // namespace LetterSeal
