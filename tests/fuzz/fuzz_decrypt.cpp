// A stored password in the classic hex form, as read from a data file; and any plain
// text GBK can hold must come back unchanged through the encoder and the decoder.
#include "EncPass.h"
#include "ErrorHandler.h"
#include "FuzzApp.h"
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textOf(data, size);
    try {
        DecryptPass(text);
    } catch (const UserError &) {
        // Refused with a reason: what a bad stored value must do.
    }
    // Only what GBK itself holds (the encoder puts '?' for anything else).
    QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
    QStringDecoder back("GBK", QStringDecoder::Flag::Stateless);
    if (QString(back.decode(gbk.encode(text))) != text)
        return 0;
    try {
        if (DecryptPass(EncryptPass(text)) != text)
            std::abort();
    } catch (const UserError &) {
        std::abort(); // the encoder wrote what the decoder cannot read
    }
    return 0;
}
