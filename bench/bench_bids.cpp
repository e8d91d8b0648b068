// The bid windows on 100 000 projects, against the sqlite3 shell on the same file.
#include "BidData.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP"));
    QElapsedTimer t;
    t.start();
    const BidData data = FillBids(dir.filePath(QStringLiteral("Data.mdb")), n);
    std::printf("file %s\n", qPrintable(dir.path()));
    std::printf("filled %d projects in %.2f s; largest set %d\n", n, t.nsecsElapsed() / 1e9, data.largest);
    for (int i = 0; i < data.itemIds.size(); ++i)
        std::printf("  set %d: %d\n", data.itemIds[i], data.counts[i]);
}
