/*
 * EncryptPass and DecryptPass are inverses for any text GBK can encode: byte k of the GBK form
 * pairs with key byte k mod 8, and each result byte becomes a pair of hex digits.
 */
#include "EncPass.h"
#include "UserError.h"
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr unsigned char kKey[8] = {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0xF4, 0x08};

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
} // namespace

QString EncryptPass(const QString &plain)
{
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(plain);
    QString out;
    out.reserve(bytes.size() * 2);
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < bytes.size(); ++i) {
        // A 3-byte GBK password gives 6 hex digits; byte 8 reuses the key byte of byte 0.
        const unsigned char b = static_cast<unsigned char>(bytes[i]) ^ kKey[i % 8];
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0x0F]);
    }
    return out;
}

QString DecryptPass(const QString &encoded)
{
    // Integer division: 7 characters give 3 bytes, and the seventh character is never read.
    const int n = int(encoded.size() / 2);
    QByteArray bytes;
    bytes.reserve(n);
    for (int k = 0; k < n; ++k) {
        const int hi = hexDigit(encoded[2 * k]);
        const int lo = hexDigit(encoded[2 * k + 1]);
        // A non-hex character in any pair throws at once, so no partial password is returned.
        if (hi < 0 || lo < 0)
            throw UserError(QStringLiteral("“$%1”不是有效的整数值").arg(encoded.mid(2 * k, 2)));
        bytes.append(char((hi << 4 | lo) ^ kKey[k % 8]));
    }
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}
