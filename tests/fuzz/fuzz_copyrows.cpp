// The table data of a server backup, as pg_restore prints it: the reader must refuse what
// is not whole rows of the program's tables with values of their kinds, and never crash.
#include "FuzzApp.h"
#include "ServerRestore.h"
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<ServerRestore::TableRows> tables;
    const QString why = ServerRestore::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                             &tables);
    if (!why.isEmpty())
        return 0;
    // Accepted: every row holds exactly one value per column of its block.
    for (const ServerRestore::TableRows &t : tables) {
        if (!t.table)
            std::abort();
        for (const QVariantList &row : t.rows)
            if (row.size() != t.columns.size())
                std::abort();
    }
    return 0;
}
