#pragma once

class QApplication;
class QFont;
class QString;

// Application-wide fixes that keep every text readable, installed once at start-up:
// drop-down rows tall enough for their font (the CJK fonts draw below their declared
// descent, so a row of exactly the font's height cuts the glyphs), and the accessible
// grids.
namespace Readability {
void install(QApplication &app);
// The height a row needs to show text of this font whole, with a little air.
int rowHeightFor(const QFont &font);
// The height the glyphs of text really cover in this font (at least ascent + descent).
int inkHeight(const QFont &font, const QString &text);
} // namespace Readability
