// The signed text of a letter's QR code: every verdict from a table of texts and stored
// letters, the code drawn and read back, and the command-line verifier on text and images.
#include "LetterSeal.h"
#include "QrCode.h"
#include "QrScan.h"
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace LetterSeal;

namespace {
// A fixed checking day between letter()'s issue date (1 Dec) and lapse date (31 Dec), so the rows
// don't depend on the real date.
const QDate Today(2026, 12, 13);

// The one set of fields every verdict row signs or alters; the lookup in verdicts() matches it by
// set 3 and number 15.
Fields letter()
{
    Fields f;
    f.company = QStringLiteral("华建第三工程有限公司");
    f.setId = 3;
    f.number = 15;
    f.project = QStringLiteral("滨江路改造工程（二标段）");
    f.person = QStringLiteral("张三");
    f.issued = QDate(2026, 12, 1);
    f.lapses = QDate(2026, 12, 31);
    return f;
}

const KeyPair &office()
{
    // A function-local static, so every call in a run returns the same key pair.
    static const KeyPair k = NewKeyPair();
    return k;
}
const KeyPair &otherOffice()
{
    // A second, separate key pair, signing the rows that must come out as UnknownKey.
    static const KeyPair k = NewKeyPair();
    return k;
}

KeyLookup officeKeys()
{
    // Knows only the office's key: any other identifier, including the other office's, gives an
    // empty array.
    return [](const QString &id) { return id == KeyId(office().publicKey) ? office().publicKey : QByteArray(); };
}

// The picture of a code as a page would show it: 4 white modules around, scale pixels each.
QImage picture(const QrMatrix &m, int scale)
{
    // Four white modules on each side add 8 to the width; a 21-module code at scale 3 gives (21 +
    // 8) * 3 = 87 pixels square.
    QImage img((m.size + 8) * scale, (m.size + 8) * scale, QImage::Format_Grayscale8);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
    return img;
}

// Takes the text by value, so the signed original each row starts from stays unchanged.
QString replaced(QString text, const QString &from, const QString &to) { return text.replace(from, to); }
} // namespace

class TestLetterSeal : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored"); // 0 none, 1 as signed, 2 voided, 3 another project, -1 no data
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("verdict");
        // Signed once; most rows below are this text, whole or altered.
        const QString good = Sign(letter(), office());
        const auto row = [](const char *name, const QString &text, int stored, QDate today, Verdict v) {
            QTest::newRow(name) << text << stored << today << int(v);
        };
        row("genuine", good, 1, Today, Verdict::Genuine);
        // The lapse date itself still counts as valid; the row for 1 Jan 2027 is the first day
        // that is Lapsed.
        row("genuine on its last day", good, 1, QDate(2026, 12, 31), Verdict::Genuine);
        // Stored -1 leaves the lookup empty: the signature alone decides, and a good one is still
        // Genuine.
        row("genuine without data", good, -1, Today, Verdict::Genuine);
        row("windows line ends", QString(good).replace(u'\n', QStringLiteral("\r\n")), 1, Today, Verdict::Genuine);
        row("lapsed", good, 1, QDate(2027, 1, 1), Verdict::Lapsed);
        // A checking day before the issue date is treated as an altered letter, not a lapsed one.
        row("before its issue", good, 1, QDate(2026, 11, 30), Verdict::Altered);
        row("voided", good, 2, Today, Verdict::Voided);
        row("deleted", good, 0, Today, Verdict::NoSuchLetter);
        row("stored letter changed since", good, 3, Today, Verdict::Altered);
        row("project written in", replaced(good, QStringLiteral("滨江路"), QStringLiteral("滨海路")), 1, Today,
            Verdict::Altered);
        row("validity stretched", replaced(good, QStringLiteral("2026-12-31"), QStringLiteral("2027-12-31")), 1, Today,
            Verdict::Altered);
        row("another number", replaced(good, QStringLiteral("编号: 15"), QStringLiteral("编号: 16")), 1, Today,
            Verdict::Altered);
        row("another office's key", Sign(letter(), otherOffice()), 1, Today, Verdict::UnknownKey);
        // Only the identifier is swapped, so the text names a key the lookup doesn't know and the
        // verdict is UnknownKey, not Altered.
        row("key identifier swapped", replaced(good, KeyId(office().publicKey), KeyId(otherOffice().publicKey)), 1,
            Today, Verdict::UnknownKey);
        row("truncated signature", good.left(good.size() - 5), 1, Today, Verdict::NotALetter);
        row("signature line missing", good.left(good.lastIndexOf(u'\n')), 1, Today, Verdict::NotALetter);
        // The 项目 label is renamed to X first, then 被介绍人 is renamed to 项目, leaving the labels out
        // of their order.
        row("lines swapped",
            replaced(replaced(good, QStringLiteral("项目: "), QStringLiteral("X: ")), QStringLiteral("被介绍人: "),
                     QStringLiteral("项目: ")),
            1, Today, Verdict::NotALetter);
        row("other text", QStringLiteral("https://example.com/"), 1, Today, Verdict::NotALetter);
        row("empty", QString(), 1, Today, Verdict::NotALetter);
        // MaxTextBytes extra characters on top of a whole letter put the text over the size bound.
        row("huge", good + QString(MaxTextBytes, u'x'), 1, Today, Verdict::NotALetter);
    }
    void verdicts()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QFETCH(QDate, today);
        QFETCH(int, verdict);
        // Stays empty when stored is -1, so Check is given no stored letters at all.
        LetterLookup lookup;
        if (stored >= 0)
            lookup = [stored](qint64 setId, qint64 number) -> std::optional<StoredLetter> {
                // Stored 0 stands for a deleted letter, so even the matching set and number find
                // nothing.
                if (stored == 0 || setId != 3 || number != 15)
                    return std::nullopt;
                // Stored 2 marks the stored copy voided; stored 3 keeps it but changes its
                // project, so it no longer matches the signed text.
                StoredLetter s{letter(), stored == 2};
                if (stored == 3)
                    s.fields.project = QStringLiteral("别的工程");
                return s;
            };
        const Result r = Check(text, officeKeys(), lookup, today);
        // Compared as verdict texts, so a failure prints readable verdicts rather than numbers.
        QCOMPARE(VerdictText(r.verdict), VerdictText(Verdict(verdict)));
        QVERIFY2(!r.reason.isEmpty(), "every verdict says why");
    }

    // What the code says is the letter as signed; a line break in a field cannot add a line.
    void parsedFieldsAreTheSigned()
    {
        Fields f = letter();
        const auto parsed = Parse(Sign(f, office()));
        QVERIFY(parsed);
        QCOMPARE(parsed->fields, f);
        QCOMPARE(parsed->keyId, KeyId(office().publicKey));
        // A project holding a line break, a fake signature line and a CRLF must not yield a letter
        // with extra lines.
        f.project = QStringLiteral("第一行\n签名: 伪造\r\n第三行");
        const Result r = Check(Sign(f, office()), officeKeys(), {}, Today);
        QCOMPARE(r.verdict, Verdict::Genuine);
        // The signature still checks as Genuine, and each break, CRLF included, comes back as one
        // space.
        QCOMPARE(r.parsed->fields.project, QStringLiteral("第一行 签名: 伪造 第三行"));
    }

    void publicKeyFile()
    {
        const QString text = PublicKeyFileText(office().publicKey, letter().company);
        QVERIFY(text.contains(Fingerprint(office().publicKey)));
        const QList<QByteArray> keys = ReadPublicKeys(
            (text + PublicKeyFileText(otherOffice().publicKey, QString())).toUtf8());
        QCOMPARE(keys, (QList<QByteArray>{office().publicKey, otherOffice().publicKey}));
        // A public-key line whose value is not base64 yields no key rather than an error.
        QVERIFY(ReadPublicKeys("公钥: not base64 at all\n").isEmpty());
        QCOMPARE(Fingerprint(office().publicKey).size(), 64 + 15);
    }

    void codeReadsBack()
    {
        const QString text = Sign(letter(), office());
        const QrMatrix m = EncodeQr(text.toUtf8());
        QVERIFY(m.size > 0);
        // Two scales, so reading doesn't hinge on one module size; each scan must find exactly the
        // signed text and nothing more.
        for (int scale : {3, 6}) {
            const QrScan::Outcome scan = QrScan::ScanImage(picture(m, scale));
            QCOMPARE(scan.texts, QStringList{text});
        }
        // EncodeQr signals text that is too long by a size of 0.
        QCOMPARE(EncodeQr(QByteArray(8000, 'x')).size, 0); // more than any code holds
    }

    void badPictures()
    {
        QImage blank(400, 300, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // A blank picture and a null image both come back with an error text, not just an empty
        // list.
        QVERIFY(!QrScan::ScanImage(blank).error.isEmpty());
        QVERIFY(!QrScan::ScanImage(QImage()).error.isEmpty());
        QTemporaryDir dir;
        // A header claiming a picture far beyond the bound is refused before it is decoded.
        QFile huge(dir.filePath("huge.pgm"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // A binary greyscale header claiming 50000 by 50000 (2.5 billion pixels) followed by only
        // 4096 bytes of data.
        huge.write("P5\n50000 50000\n255\n");
        huge.write(QByteArray(4096, '\xff'));
        huge.close();
        QElapsedTimer t;
        t.start();
        const QrScan::Outcome refused = QrScan::ScanFile(huge.fileName());
        QVERIFY(refused.texts.isEmpty() && !refused.error.isEmpty());
        // Refusing within 2 seconds shows the header alone decided, before any decoding.
        QVERIFY(t.elapsed() < 2000);
        // A .png name over plain text: the error must come from reading, not from the extension.
        QFile notImage(dir.filePath("letter.png"));
        QVERIFY(notImage.open(QIODevice::WriteOnly));
        notImage.write("not a picture");
        notImage.close();
        QVERIFY(!QrScan::ScanFile(notImage.fileName()).error.isEmpty());
    }

    // A partner's check: the key file the office hands out, and a scan or the text.
    void commandLineVerifier()
    {
        QTemporaryDir dir;
        const auto write = [&dir](const char *name, const QByteArray &data) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        Fields f = letter();
        // The verifier is given no checking day, so the letter's validity is placed around the
        // real current date.
        f.issued = QDate::currentDate().addDays(-1);
        f.lapses = QDate::currentDate().addDays(30);
        const QString good = Sign(f, office());
        write("office.key", PublicKeyFileText(office().publicKey, f.company).toUtf8());
        write("good.txt", good.toUtf8());
        // Changes the person in the signed text, which must come out as 内容被修改 with exit code 1.
        write("altered.txt", good.toUtf8().replace("张三", "李四"));
        write("other.txt", Sign(f, otherOffice()).toUtf8());
        write("junk.txt", "hello");
        QVERIFY(picture(EncodeQr(good.toUtf8()), 5).save(dir.filePath("scan.png")));
        // A JPEG at quality 70 must still scan as genuine, so lossy compression must not break
        // reading.
        QVERIFY(picture(EncodeQr(good.toUtf8()), 5).save(dir.filePath("scan.jpg"), "JPEG", 70));
        struct Case {
            QStringList args;
            int exit;
            QString says;
        };
        const QString key = dir.filePath("office.key");
        // Exit 0 for genuine and 1 for other verdicts; 2 comes with empty expected output, which
        // any output starts with, for a key file with no key or arguments without --.
        const QList<Case> cases = {
            {{key, "--", dir.filePath("good.txt")}, 0, QStringLiteral("真实有效")},
            {{key, "--", dir.filePath("scan.png")}, 0, QStringLiteral("真实有效")},
            {{key, "--", dir.filePath("scan.jpg")}, 0, QStringLiteral("真实有效")},
            {{key, "--", dir.filePath("altered.txt")}, 1, QStringLiteral("内容被修改")},
            {{key, "--", dir.filePath("other.txt")}, 1, QStringLiteral("非本单位签发")},
            {{key, "--", dir.filePath("junk.txt")}, 1, QStringLiteral("无法识别")},
            {{dir.filePath("good.txt"), "--", dir.filePath("good.txt")}, 2, QString()}, // no key in it
            {{key, dir.filePath("good.txt")}, 2, QString()},
        };
        for (const Case &c : cases) {
            QProcess p;
            // KORVEL_VERIFY is a macro naming the verifier program; each case waits up to 20
            // seconds for it.
            p.start(QStringLiteral(KORVEL_VERIFY), c.args);
            QVERIFY(p.waitForFinished(20000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(p.exitCode() == c.exit, qPrintable(c.args.join(' ') + ": " + out + p.readAllStandardError()));
            QVERIFY2(out.startsWith(c.says), qPrintable(out));
        }
        QProcess p;
        // "-" after -- makes the verifier read the text from standard input; closeWriteChannel
        // gives it end of input so it can finish.
        p.start(QStringLiteral(KORVEL_VERIFY), {key, "--", "-"});
        p.write(good.toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_MAIN(TestLetterSeal)
#include "test_letterseal.moc"
