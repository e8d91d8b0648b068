#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// Reads QR codes back from a scan or a photo (zbar), within fixed bounds of size and time.
namespace QrScan {
// Pictures larger than this are refused before they are read.
constexpr qint64 MaxPixels = 60'000'000;
// Longer sides are scaled down to this before scanning: a page at 300 dpi still fits.
constexpr int MaxSide = 4200;

struct Outcome {
    QStringList texts; // the text of every QR code found, in the order zbar gives them
    QString error;     // why nothing could be read (empty when the picture was read)
};
Outcome ScanImage(const QImage &image);
Outcome ScanFile(const QString &path);
} // namespace QrScan
