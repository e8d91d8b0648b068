// An .xlsx file brought in for import: any bytes (a zip container or not) are read or
// refused with a reason, within the limits on unpacked size and cells.
#include "FuzzApp.h"
#include "SheetFile.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SheetFile::Limits limits;
    limits.maxCells = 5000;
    limits.maxRows = 5000;
    limits.maxBytes = limits.maxUnpacked = 8 * 1024 * 1024;
    SheetFile::Sheet sheet;
    QString error;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (SheetFile::readXlsx(bytes, &sheet, &error, limits)) {
        qint64 cells = 0;
        for (const auto &row : sheet.rows)
            cells += row.size();
        if (sheet.rows.isEmpty() || cells > limits.maxCells + limits.maxRows)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
