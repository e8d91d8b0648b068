// A file system of a few KB mounted on a folder (root only: mounted stays false
// otherwise), to show what a full or read-only disk does.
#pragma once
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

struct SmallDisk {
    QString dir;
    bool mounted = false;
    SmallDisk(const QString &d, int kb, bool readOnly = false) : dir(d)
    {
        QDir().mkpath(dir);
        const QByteArray opts = QByteArray("size=") + QByteArray::number(kb) + "k";
        mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                          opts.constData())
            == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
    // Takes every free byte, so the next write fails.
    void fill() const
    {
        QFile f(dir + "/filler");
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {}
        f.close();
        // The last partial block.
        QFile g(dir + "/filler2");
        if (g.open(QIODevice::WriteOnly))
            while (g.write("x", 1) == 1 && g.flush()) {}
    }
};
