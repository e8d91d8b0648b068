// What every fuzz target needs before its first input: a Qt application without a
// screen (fonts, painting), and the inputs' bytes as text.
#pragma once
#include <QApplication>
#include <QString>
#include <cstddef>
#include <cstdint>

inline void startFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv); // lives to the end
    (void)app;
}

inline QString textOf(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}
