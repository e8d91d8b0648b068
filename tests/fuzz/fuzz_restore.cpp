// A file offered as a backup or found as the data file: the restore check and the
// start-up check must refuse what is not a whole data file of ours, and never crash.
#include "DataCheck.h"
#include "DataFile.h"
#include "FuzzApp.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
QTemporaryDir *tmp = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    tmp = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = tmp->filePath(QStringLiteral("Data.Bak"));
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const bool accepted = DataFile::verifyFile(path, QStringLiteral("$Mirtal$")).isEmpty();
    const auto finding = DataCheck::examine(path);
    // A file the restore accepts is one the start-up check finds nothing wrong with.
    if (accepted && finding.fault != DataCheck::Fault::None && finding.fault != DataCheck::Fault::Newer)
        std::abort();
    return 0;
}
