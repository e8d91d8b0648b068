#include "QrScan.h"
#include <QImageReader>
#include <algorithm>
#include <zbar.h>

namespace QrScan {
using namespace zbar; // the C API, which zbar.h wraps in a namespace for C++

namespace {
QStringList scanGray(const QImage &gray)
{
    // zbar wants rows without padding.
    QByteArray raw;
    raw.reserve(qsizetype(gray.width()) * gray.height());
    for (int y = 0; y < gray.height(); ++y)
        raw.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());

    QStringList texts;
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // The bytes as written: the text is UTF-8, which zbar's guessing may misread otherwise.
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(zimage, raw.constData(), unsigned(raw.size()), nullptr);
    if (zbar_scan_image(scanner, zimage) > 0) {
        for (const zbar_symbol_t *s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s))
            if (zbar_symbol_get_type(s) == ZBAR_QRCODE)
                texts << QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

// Black and white by each pixel's neighbourhood (darker than its surroundings' mean is
// black): a soft photo's modules blur into grey that zbar reads as neither, and a global
// threshold misses the code's own middle tone.
QImage binarized(const QImage &gray)
{
    const int w = gray.width(), h = gray.height();
    // Sums of the rectangle from the origin to each pixel, one row and column of zeros first.
    QList<qint64> sums(qsizetype(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
        const uchar *row = gray.constScanLine(y);
        qint64 line = 0;
        for (int x = 0; x < w; ++x) {
            line += row[x];
            sums[qsizetype(y + 1) * (w + 1) + x + 1] = sums[qsizetype(y) * (w + 1) + x + 1] + line;
        }
    }
    const int r = std::max(8, std::min(w, h) / 40);
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const int top = std::max(0, y - r), bottom = std::min(h, y + r + 1);
        const uchar *in = gray.constScanLine(y);
        uchar *row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - r), right = std::min(w, x + r + 1);
            const qint64 sum = sums[qsizetype(bottom) * (w + 1) + right] - sums[qsizetype(top) * (w + 1) + right]
                - sums[qsizetype(bottom) * (w + 1) + left] + sums[qsizetype(top) * (w + 1) + left];
            const qint64 count = qint64(bottom - top) * (right - left);
            row[x] = qint64(in[x]) * count < sum - 8 * count ? 0 : 255;
        }
    }
    return out;
}
} // namespace

Outcome ScanImage(const QImage &image)
{
    Outcome out;
    if (image.isNull()) {
        out.error = QStringLiteral("图片不可读");
        return out;
    }
    if (qint64(image.width()) * image.height() > MaxPixels) {
        out.error = QStringLiteral("图片过大");
        return out;
    }
    QImage gray = image;
    if (qMax(gray.width(), gray.height()) > MaxSide)
        gray = gray.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    gray = gray.convertToFormat(QImage::Format_Grayscale8);
    out.texts = scanGray(gray);
    if (out.texts.isEmpty())
        out.texts = scanGray(binarized(gray));
    if (out.texts.isEmpty())
        out.error = QStringLiteral("图片中没有找到二维码");
    return out;
}

Outcome ScanFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() && !reader.canRead())
        return {{}, QStringLiteral("不是可读的图片文件")};
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPixels)
        return {{}, QStringLiteral("图片过大")};
    // Allocation limit in MB: a picture claiming one size and decoding to another stays bounded.
    reader.setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("不是可读的图片文件")};
    return ScanImage(image);
}

} // namespace QrScan
