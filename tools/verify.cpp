// Checks the signed QR code of a printed introduction letter against the office's public
// key file, without any data file: from a scan or photo of the letter, or from the text a
// phone read from the code (a text file, or - for the standard input).
#include "LetterSeal.h"
#include "QrScan.h"
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr,
                 "usage: korvel-verify KEYFILE [KEYFILE…] -- SCAN.png|SCAN.jpg|TEXT.txt|-\n"
                 "KEYFILE: the public key file the office hands out (one key or several).\n"
                 "Exit status: 0 genuine and valid today, 1 any other verdict, 2 unusable input.\n");
    return 2;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "korvel-verify: %s\n", qPrintable(why));
    return 2;
}

// At most limit bytes: a longer input is not a letter's code, and is not read further.
std::optional<QByteArray> readBounded(QFile &file, qint64 limit)
{
    const QByteArray data = file.read(limit + 1);
    if (data.size() > limit)
        return std::nullopt;
    return data;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype dashes = args.indexOf(QStringLiteral("--"));
    if (dashes < 1 || dashes != args.size() - 2)
        return usage();
    QList<QByteArray> keys;
    for (const QString &path : args.mid(0, dashes)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the key file %1").arg(path));
        const auto text = readBounded(f, 64 * 1024);
        if (!text)
            return fail(QStringLiteral("%1 is not a key file").arg(path));
        keys += LetterSeal::ReadPublicKeys(*text);
    }
    if (keys.isEmpty())
        return fail(QStringLiteral("no public key in the key files"));

    const QString input = args.last();
    QStringList texts;
    QFile in;
    const bool stdIn = input == QStringLiteral("-");
    if (stdIn ? !in.open(stdin, QIODevice::ReadOnly) : (in.setFileName(input), !in.open(QIODevice::ReadOnly)))
        return fail(QStringLiteral("cannot read %1").arg(input));
    if (!stdIn && !QImageReader::imageFormat(input).isEmpty()) {
        in.close();
        const QrScan::Outcome scan = QrScan::ScanFile(input);
        if (!scan.error.isEmpty())
            return fail(scan.error);
        texts = scan.texts;
    } else {
        const auto text = readBounded(in, LetterSeal::MaxTextBytes * 2);
        if (!text)
            return fail(QStringLiteral("the text is too long for a letter's code"));
        texts << QString::fromUtf8(*text);
    }

    const auto keyOf = [&keys](const QString &id) {
        for (const QByteArray &k : keys)
            if (LetterSeal::KeyId(k) == id)
                return k;
        return QByteArray();
    };
    // A page may carry the code twice (letter and counterfoil): the first letter's code counts.
    LetterSeal::Result best;
    for (const QString &text : texts) {
        best = LetterSeal::Check(text, keyOf, {}, QDate::currentDate());
        if (best.verdict != LetterSeal::Verdict::NotALetter)
            break;
    }
    std::printf("%s: %s\n", qPrintable(LetterSeal::VerdictText(best.verdict)), qPrintable(best.reason));
    if (best.parsed) {
        const LetterSeal::Fields &f = best.parsed->fields;
        std::printf(
            "%s\n",
            qPrintable(QStringLiteral("单位: %1\n编号: %2\n项目: %3\n被介绍人: %4\n有效期: %5 至 %6")
                           .arg(f.company)
                           .arg(f.number)
                           .arg(f.project, f.person, f.issued.toString(Qt::ISODate), f.lapses.toString(Qt::ISODate))));
    }
    return best.verdict == LetterSeal::Verdict::Genuine ? 0 : 1;
}
