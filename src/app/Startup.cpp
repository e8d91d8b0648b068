/*
 * Applies the application-wide settings once, before any window exists. It names the program,
 * gives it an icon and a desktop entry, maps the Windows font names the windows ask for onto
 * installed substitutes, sets a 12-pixel default font, and sets the Chinese locale. It then
 * installs Qt's Chinese translations for the toolkit's own dialogs and buttons when they can be
 * found.
 */
#include "Startup.h"
#include "Readability.h"
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Startup {
void prepare(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("施工经营管理系统"));
    // The same icon and menu entry as the installed package's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/korvel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));
    // Windows font names map to the CJK fonts installed with the program's packages.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    // Substitutes are tried in list order, so 黑体 prefers the sans font and falls back to the serif
    // one.
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Zen Hei")});
    // Set only after the substitutions exist, so this family name resolves to the first installed
    // substitute. The size is fixed in pixels rather than points.
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    app.setFont(font);
    Readability::install(app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Parented to the application so it lives as long as the application does. It is installed
    // only when the catalogue loads from Qt's translations folder; otherwise Qt's texts stay in
    // English.
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
}
} // namespace Startup
