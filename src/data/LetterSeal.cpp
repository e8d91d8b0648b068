/*
 * Builds, signs, reads and checks the QR text of a letter: a fixed header, eight "label: value"
 * lines in Line order, then a signature line. Sign and Parse both make the signed bytes by joining
 * lines with newlines in UTF-8, so a text verifies only if its trimmed lines match the ones Sign
 * produced. Check runs Parse, then checks the key, the signature, the stored letter when a lookup
 * is given, and last the dates, and returns at the first step that fails. Key identifiers and
 * fingerprints both come from one unkeyed generic hash of the public key.
 */
#include "LetterSeal.h"
#include "PassHash.h"
#include <QStringList>
#include <sodium.h>
#include <stdexcept>

namespace LetterSeal {
namespace {

// The first line of every signed text; Parse compares it exactly after trimming, so changing it
// makes every code already printed unreadable.
const QString Header = QStringLiteral("Korvel介绍信 v1");
const QString Sep = QStringLiteral(": ");
// The labels in their fixed order; a text with any other order is not ours.
enum Line { Company, SetId, Number, Project, Person, Issued, Lapses, Key, Signature, LineCount };
// Indexes the label table by Line; line must lie in 0..Signature, as nothing checks the range
// here.
const QString &label(int line)
{
    static const QString labels[LineCount] = {
        QStringLiteral("单位"),     QStringLiteral("账套"),     QStringLiteral("编号"),
        QStringLiteral("项目"),     QStringLiteral("被介绍人"), QStringLiteral("签发日期"),
        QStringLiteral("有效期至"), QStringLiteral("密钥"),     QStringLiteral("签名"),
    };
    return labels[line];
}
// Dates are written and read with this one format, so the signed text and Parse's strict
// fromString agree.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// One line per field: control characters (line breaks above all) would shift the lines.
QString oneLine(const QString &value)
{
    // Control characters and Unicode line or paragraph separators become spaces, then simplified()
    // trims the ends and collapses each run of whitespace; for example "A\n  B " becomes "A B".
    QString out = value;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out.simplified();
}

// Returns the header and the eight lines from Company to Key; values follows the Line order, so
// values[i] pairs with label(i). The signature line is left out because it is the part being
// signed.
QStringList fieldLines(const Fields &f, const QString &keyId)
{
    const QString values[] = {
        oneLine(f.company), QString::number(f.setId),      QString::number(f.number),     oneLine(f.project),
        oneLine(f.person),  f.issued.toString(DateFormat), f.lapses.toString(DateFormat), keyId};
    QStringList lines{Header};
    for (int i = 0; i <= Key; ++i)
        lines << label(i) + Sep + values[i];
    return lines;
}

// The exact bytes that are signed and verified: the lines joined by single newlines, with no
// trailing one, in UTF-8.
QByteArray messageOf(const QStringList &lines) { return lines.join(QLatin1Char('\n')).toUtf8(); }

// Unkeyed generic hash at libsodium's default length, crypto_generichash_BYTES; KeyId and
// Fingerprint both cut from this one value.
QByteArray hashOf(const QByteArray &publicKey)
{
    InitSodium();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(publicKey.constData()), size_t(publicKey.size()),
                       nullptr, 0);
    return out;
}

// Accepts 1 to 18 ASCII digits only, so toLongLong cannot overflow qint64, whose largest value has
// 19 digits. Leading zeros pass, so "007" yields 7; a sign, spaces or other digit scripts do not.
bool wholeNumber(const QString &text, qint64 *out)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *out = text.toLongLong();
    return true;
}

// Stores reason only when the caller passed a why pointer and always yields no result, so each
// failing check in Parse is a single return.
std::optional<Parsed> refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

// A fresh Ed25519 pair; both buffers are sized to libsodium's constants (32 and 64 bytes) before
// it fills them.
KeyPair NewKeyPair()
{
    InitSodium();
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                        reinterpret_cast<unsigned char *>(k.secretKey.data()));
    return k;
}

// The first 8 bytes of the hash as lowercase hex, which gives 16 characters, the length Parse
// requires on the key line.
QString KeyId(const QByteArray &publicKey) { return QString::fromLatin1(hashOf(publicKey).left(8).toHex()); }

// The whole hash in uppercase hex, cut into groups of four; a 32-byte hash gives 64 digits in 16
// groups joined by spaces.
QString Fingerprint(const QByteArray &publicKey)
{
    const QString hex = QString::fromLatin1(hashOf(publicKey).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(QLatin1Char(' '));
}

// Throws std::invalid_argument unless both halves have the Ed25519 sizes. The detached signature
// covers the header, the field lines and the key line; only after signing is the signature line
// added, as unpadded base64url (86 characters for 64 bytes).
QString Sign(const Fields &fields, const KeyPair &key)
{
    InitSodium();
    if (key.secretKey.size() != crypto_sign_SECRETKEYBYTES || key.publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        throw std::invalid_argument("not an Ed25519 key pair");
    QStringList lines = fieldLines(fields, KeyId(key.publicKey));
    const QByteArray message = messageOf(lines);
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
    lines << label(Signature) + Sep
            + QString::fromLatin1(sig.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return lines.join(QLatin1Char('\n'));
}

std::optional<Parsed> Parse(const QString &text, QString *why)
{
    // The size check counts the UTF-16 units of the QString and runs before any splitting, so very
    // long pasted input costs no further work.
    if (text.size() > MaxTextBytes)
        return refuse(why, QStringLiteral("内容过长，不是本程序签发的介绍信二维码"));
    QString normal = text;
    // CRLF is replaced before lone CR, so a CRLF pair becomes one newline and not two. Each line
    // is then trimmed, so spaces around a line do not break the signature.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    if (lines.value(0) != Header)
        return refuse(why, QStringLiteral("不是本程序签发的介绍信二维码"));
    // Requires exactly the header plus nine labelled lines; a missing or extra line, blank ones
    // included, is refused.
    if (lines.size() != LineCount + 1)
        return refuse(why, QStringLiteral("介绍信二维码的内容不完整"));
    QString values[LineCount];
    for (int i = 0; i < LineCount; ++i) {
        const QString prefix = label(i) + Sep;
        const QString &line = lines[i + 1];
        if (!line.startsWith(prefix) && line != label(i) + QLatin1Char(':'))
            return refuse(why, QStringLiteral("第%1行应为“%2”").arg(i + 2).arg(label(i)));
        values[i] = line.mid(prefix.size());
    }
    Parsed p;
    // The set and the number must be plain digit strings, as wholeNumber defines them.
    if (!wholeNumber(values[SetId], &p.fields.setId) || !wholeNumber(values[Number], &p.fields.number))
        return refuse(why, QStringLiteral("账套或编号不是整数"));
    // As the writer puts them; the signature still covers the lines exactly as read.
    p.fields.company = oneLine(values[Company]);
    p.fields.project = oneLine(values[Project]);
    p.fields.person = oneLine(values[Person]);
    // fromString is strict: text not in the exact format, or a day that does not exist, gives an
    // invalid QDate and the text is refused.
    p.fields.issued = QDate::fromString(values[Issued], DateFormat);
    p.fields.lapses = QDate::fromString(values[Lapses], DateFormat);
    if (!p.fields.issued.isValid() || !p.fields.lapses.isValid())
        return refuse(why, QStringLiteral("日期不可读"));
    p.keyId = values[Key];
    // Only the length is checked here; Check later requires the key it looks up to hash to exactly
    // this identifier.
    if (p.keyId.size() != 16)
        return refuse(why, QStringLiteral("密钥标识不可读"));
    // Base64url decoding that stops on bad characters; any result other than 64 bytes is refused.
    p.signature = QByteArray::fromBase64(values[Signature].toLatin1(),
                                         QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (p.signature.size() != crypto_sign_BYTES)
        return refuse(why, QStringLiteral("签名不完整或不可读"));
    // Dropping the signature line leaves the lines exactly as read, which are the lines Sign
    // signed, not the values after oneLine.
    lines.removeLast();
    p.message = messageOf(lines);
    return p;
}

// NotALetter, and any value outside the enum, fall through to the single text after the switch.
QString VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Genuine:
        return QStringLiteral("真实有效");
    case Verdict::Voided:
        return QStringLiteral("已作废");
    case Verdict::Lapsed:
        return QStringLiteral("已过期");
    case Verdict::Altered:
        return QStringLiteral("内容被修改");
    case Verdict::UnknownKey:
        return QStringLiteral("非本单位签发");
    case Verdict::NoSuchLetter:
        return QStringLiteral("编号不存在");
    case Verdict::NotALetter:
        break;
    }
    return QStringLiteral("无法识别");
}

// Returns at the first step that fails; when parsing fails, verdict stays NotALetter and reason
// holds Parse's message.
Result Check(const QString &text, const KeyLookup &publicKeyOf, const LetterLookup &stored, const QDate &today)
{
    Result r;
    QString why;
    r.parsed = Parse(text, &why);
    if (!r.parsed) {
        r.reason = why;
        return r;
    }
    const Parsed &p = *r.parsed;
    // An empty KeyLookup is treated like an unknown key. Requiring KeyId(key) to equal the code's
    // identifier also rejects a lookup that returns some other 32-byte key.
    const QByteArray key = publicKeyOf ? publicKeyOf(p.keyId) : QByteArray();
    if (key.size() != crypto_sign_PUBLICKEYBYTES || KeyId(key) != p.keyId) {
        r.verdict = Verdict::UnknownKey;
        r.reason = QStringLiteral("签名密钥 %1 不是本单位的密钥").arg(p.keyId);
        return r;
    }
    InitSodium();
    // A valid signature shows only that the lines match what was signed; the stored letter and the
    // dates are judged after it.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(p.signature.constData()),
                                    reinterpret_cast<const unsigned char *>(p.message.constData()),
                                    quint64(p.message.size()), reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        r.verdict = Verdict::Altered;
        r.reason = QStringLiteral("签名与二维码中的文字不符");
        return r;
    }
    // Without a lookup, the stored comparison and the void check are skipped, and only the
    // signature and the dates decide. setId and number are not compared, because they were used to
    // find the row.
    if (stored) {
        const std::optional<StoredLetter> letter = stored(p.fields.setId, p.fields.number);
        if (!letter) {
            r.verdict = Verdict::NoSuchLetter;
            r.reason = QStringLiteral("账套 %1 中没有第 %2 号介绍信").arg(p.fields.setId).arg(p.fields.number);
            return r;
        }
        const Fields &s = letter->fields;
        QStringList differ;
        // Stored texts go through oneLine so they compare equal to what Sign wrote; every label
        // that differs is collected, so the reason names all of them at once.
        if (oneLine(s.company) != p.fields.company)
            differ << label(Company);
        if (oneLine(s.project) != p.fields.project)
            differ << label(Project);
        if (oneLine(s.person) != p.fields.person)
            differ << label(Person);
        if (s.issued != p.fields.issued)
            differ << label(Issued);
        if (s.lapses != p.fields.lapses)
            differ << label(Lapses);
        if (!differ.isEmpty()) {
            r.verdict = Verdict::Altered;
            r.reason = QStringLiteral("与登记的介绍信不符：%1").arg(differ.join(QStringLiteral("、")));
            return r;
        }
        // Voided is reported only after the stored facts match, so an altered code is never
        // reported as voided.
        if (letter->voided) {
            r.verdict = Verdict::Voided;
            r.reason = QStringLiteral("该介绍信已登记作废");
            return r;
        }
    }
    // lapses is the last valid day, so a check on that day still passes and the next day gives
    // Lapsed. Lapsing is tested before the issue date.
    if (today > p.fields.lapses) {
        r.verdict = Verdict::Lapsed;
        r.reason = QStringLiteral("有效期至 %1").arg(p.fields.lapses.toString(DateFormat));
        return r;
    }
    // A letter whose issue day is still ahead gets Altered, never Genuine.
    if (today < p.fields.issued) {
        r.verdict = Verdict::Altered;
        r.reason = QStringLiteral("签发日期 %1 尚未到来").arg(p.fields.issued.toString(DateFormat));
        return r;
    }
    r.verdict = Verdict::Genuine;
    r.reason = QStringLiteral("签名正确，有效期至 %1").arg(p.fields.lapses.toString(DateFormat));
    return r;
}

// Five lines and a trailing newline. The key line uses standard padded base64, unlike the url form
// of signatures, and ReadPublicKeys decodes it the same way.
QString PublicKeyFileText(const QByteArray &publicKey, const QString &company)
{
    return QStringList{QStringLiteral("Korvel介绍信公钥 v1"), label(Company) + Sep + oneLine(company),
                       label(Key) + Sep + KeyId(publicKey), QStringLiteral("指纹") + Sep + Fingerprint(publicKey),
                       QStringLiteral("公钥") + Sep + QString::fromLatin1(publicKey.toBase64())}
               .join(QLatin1Char('\n'))
        + QLatin1Char('\n');
}

// Only lines that start with the key label are read, so the identifier, fingerprint and company
// lines are ignored. Several files pasted together yield every key in order, duplicates included.
// A line that fails to decode or is not 32 bytes is skipped without error.
QList<QByteArray> ReadPublicKeys(const QByteArray &fileText)
{
    QList<QByteArray> keys;
    // Compared as UTF-8 bytes, because the file text arrives as raw bytes.
    const QByteArray prefix = (QStringLiteral("公钥") + Sep).toUtf8();
    for (QByteArray line : fileText.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(prefix))
            continue;
        const QByteArray key = QByteArray::fromBase64(line.mid(prefix.size()), QByteArray::AbortOnBase64DecodingErrors);
        if (key.size() == crypto_sign_PUBLICKEYBYTES)
            keys << key;
    }
    return keys;
}

} // namespace LetterSeal
