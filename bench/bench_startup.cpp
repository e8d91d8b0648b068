// Start-up of the program on a data file of 100 000 letters: from process start to the
// login window shown and painted, the splash's fixed wait left out (KORVEL_STARTUP_PROBE,
// see src/app/StartupProbe.h). The reference is a bare Qt process showing an empty
// dialog the same way, in the same run. Median of five runs each.
#include "BenchRow.h"
#include "LetterData.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
struct Run {
    double wallMs = 0, cpuMs = 0;
    bool ok = false;
};

// Starts program, waits for its "startup-shown <cpu ms>" line.
Run startOnce(const QString &program, const QStringList &args)
{
    Run r;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_STARTUP_PROBE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(20000))
        out += p.readAllStandardOutput();
    r.wallMs = t.nsecsElapsed() / 1e6;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("startup-shown ")) {
            r.cpuMs = line.mid(14).toDouble();
            r.ok = true;
        }
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return r;
}

Run median(QList<Run> runs)
{
    Run m;
    QList<double> wall, cpu;
    for (const Run &r : runs)
        if (r.ok) {
            wall << r.wallMs;
            cpu << r.cpuMs;
        }
    if (wall.isEmpty())
        return m;
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    m.wallMs = wall[wall.size() / 2];
    m.cpuMs = cpu[cpu.size() / 2];
    m.ok = true;
    return m;
}

// The reference process: an empty dialog shown on a bare application.
int bare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog d;
    d.resize(360, 220);
    d.show();
    QTimer::singleShot(0, &d, [] {
        std::printf("startup-shown %.1f\n", bench::cpuMs());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    // The program finds its data beside itself: a copy of it in a folder of its own.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("korvel"));
    if (!QFile::copy(QStringLiteral(KORVEL_PROGRAM), program)) {
        std::fprintf(stderr, "cannot copy %s\n", KORVEL_PROGRAM);
        return 1;
    }
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    FillLetters(dir.filePath(QStringLiteral("Data/Data.mdb")), n);

    QList<Run> oursRuns, bareRuns;
    for (int i = 0; i < 5; ++i) {
        oursRuns << startOnce(program, {});
        bareRuns << startOnce(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
    }
    const Run ours = median(oursRuns), ref = median(bareRuns);
    if (!ours.ok) {
        std::printf("the program did not show its login window\n");
        bench::row("start-up to login shown", 0, ref.cpuMs, "bare Qt dialog process", 0, "<= 300 ms", false);
        return 1;
    }
    std::printf("letters: %d\n", n);
    std::printf("start-up to login shown: %.1f ms wall, %.1f ms processor (median of 5)\n", ours.wallMs, ours.cpuMs);
    std::printf("bare Qt dialog process:  %.1f ms wall, %.1f ms processor\n", ref.wallMs, ref.cpuMs);
    bench::row("start-up to login shown (" + std::to_string(n) + " letters)", ours.cpuMs, ref.cpuMs,
               "bare Qt dialog process", 0, "<= 300 ms", ours.cpuMs <= 300);
    return 0;
}
