/*
 * Runs pdftotext with "-" as the output target, so the text arrives on standard output, and
 * returns it as UTF-8; a timeout or nonzero exit gives an empty string.
 */
#include "PdfText.h"
#include <QProcess>
#include <QStringList>

QString PdfText(const QString &path, bool layout)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
