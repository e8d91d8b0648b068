/*
 * Encodes bytes with libqrencode at level M and copies each module's low bit, its darkness, into a
 * row-major matrix. Empty data or a failed encoding gives size 0.
 */
#include "QrCode.h"
#include <qrencode.h>

QrMatrix EncodeQr(const QByteArray &data)
{
    QrMatrix m;
    if (data.isEmpty())
        return m;
    QRcode *code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return m;
    m.size = code->width;
    m.dark.resize(qsizetype(m.size) * m.size);
    for (qsizetype i = 0; i < m.dark.size(); ++i)
        m.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}
