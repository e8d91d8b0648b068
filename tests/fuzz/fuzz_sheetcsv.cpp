// A CSV file brought in for import: any bytes are read or refused, never crash, and
// what is read keeps within the limits.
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
    SheetFile::Sheet sheet;
    QString error;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (SheetFile::readCsv(bytes, &sheet, &error, limits)) {
        qint64 cells = 0;
        for (const auto &row : sheet.rows)
            cells += row.size();
        if (sheet.rows.isEmpty() || cells > limits.maxCells)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
