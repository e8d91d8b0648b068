#pragma once
#include "PageModel.h"

class QIODevice;

namespace rpt {
bool exportPdf(const PageModel &m, QIODevice *device, QString *error);
bool exportPdf(const PageModel &m, const QString &path, QString *error);
// One sheet row per printed row; numbers stay numbers; a text over several columns merges them.
bool exportXlsx(const PageModel &m, const QString &path, QString *error);
QByteArray rtfDocument(const PageModel &m);
bool exportRtf(const PageModel &m, const QString &path, QString *error);
} // namespace rpt
