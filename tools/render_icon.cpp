// Renders an SVG to square PNGs: render_icon IN.svg OUT_DIR SIZE... writes
// OUT_DIR/<size>x<size>/apps/<name>.png, the hicolor icon theme layout.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    // The platform must be chosen before QGuiApplication is built, since the constructor loads the
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen"); // runs in the build, without a display
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so at least IN, OUT_DIR and one SIZE are required.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icon IN.svg OUT_DIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    // completeBaseName keeps inner dots: "app.icon.svg" gives "app.icon".
    const QString name = QFileInfo(args[1]).completeBaseName();
    for (int i = 3; i < args.size(); ++i) {
        // A non-numeric SIZE gives 0, which the size check below rejects.
        const int size = args[i].toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle, the SVG is drawn across the whole image.
        svg.render(&p);
        // Painting must be finished before the image is saved.
        p.end();
        // For OUT_DIR "icons" and size 48 this gives "icons/48x48/apps".
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        QDir().mkpath(dir);
        // The first bad size stops the loop, so later sizes are not written.
        if (size <= 0 || !image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "render_icon: cannot write size %s\n", qPrintable(args[i]));
            return 1;
        }
    }
    return 0;
}
