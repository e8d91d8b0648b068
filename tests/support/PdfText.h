#pragma once
#include <QString>

// The text of a PDF as pdftotext reads it (with its layout, or in reading order);
// empty when the tool fails or takes longer than half a minute.
QString PdfText(const QString &path, bool layout = true);
