#pragma once
#include <QByteArray>
#include <QList>

// A QR code as a square of modules (libqrencode), for drawing at any size.
struct QrMatrix {
    int size = 0; // modules per side; 0 when the data did not fit in a code
    QList<bool> dark;
    bool at(int x, int y) const { return dark[y * size + x]; }
};

// The code of data as 8-bit bytes, error correction level M (about 15% of the code may be lost).
QrMatrix EncodeQr(const QByteArray &data);
