// The text read from a letter's QR code, as a scan or a pasted text gives it: the reader
// never fails on it, and whatever it accepts the writer writes back to the same fields.
#include "FuzzApp.h"
#include "LetterSeal.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LetterSeal::KeyPair key = LetterSeal::NewKeyPair();
    const QString text = textOf(data, size);
    const auto keyOf = [](const QString &id) {
        return id == LetterSeal::KeyId(key.publicKey) ? key.publicKey : QByteArray();
    };
    LetterSeal::Check(text, keyOf, {}, QDate(2026, 12, 13));
    const auto parsed = LetterSeal::Parse(text);
    if (!parsed)
        return 0;
    const auto again = LetterSeal::Parse(LetterSeal::Sign(parsed->fields, key));
    if (!again || again->fields != parsed->fields)
        std::abort();
    if (parsed->fields.issued <= parsed->fields.lapses
        && LetterSeal::Check(LetterSeal::Sign(parsed->fields, key), keyOf, {}, parsed->fields.issued).verdict
            != LetterSeal::Verdict::Genuine)
        std::abort();
    return 0;
}
