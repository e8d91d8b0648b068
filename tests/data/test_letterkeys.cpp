// The office's letter signing keys: made once at the first need, stored sealed, kept when
// a new key takes over; on a server the private half is out of a clerk's reach.
#include "Database.h"
#include "Fixture.h"
#include "LetterKeys.h"
#include "PgTest.h"
#include "Settings.h"
#include "UserError.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

class TestLetterKeys : public QObject {
    Q_OBJECT
private slots:
    // Starts with no keys: the first signingKey call makes and stores one, and a second call hands
    // back the same secret instead of making another, so the table holds a single row.
    void madeOnceAndSealed()
    {
        Fixture f;
        QVERIFY(LetterKeys::all().isEmpty());
        const LetterSeal::KeyPair first = LetterKeys::signingKey();
        QCOMPARE(LetterKeys::signingKey().secretKey, first.secretKey);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM R_SignKey").toInt(), 1);
        const QString sealed = f.scalar("SELECT SecretKey FROM R_SignKey").toString();
        // The stored column is base64 text; once decoded, it must not contain the raw secret bytes
        // anywhere.
        QVERIFY(!QByteArray::fromBase64(sealed.toLatin1()).contains(first.secretKey));
        // Unsealing needs the same database password; a different password, or base64 text that
        // was never sealed, gives an empty optional rather than bytes.
        QCOMPARE(LetterKeys::Unseal(sealed, Settings::dbPassword()), std::optional<QByteArray>(first.secretKey));
        QVERIFY(!LetterKeys::Unseal(sealed, QStringLiteral("another password")));
        QVERIFY(!LetterKeys::Unseal(QStringLiteral("dGVzdA=="), Settings::dbPassword()));

        // makeNew takes over signing at once; all() then lists the new key first and in use, and
        // keeps the first key after it, not in use and dated today.
        const LetterKeys::KeyInfo next = LetterKeys::makeNew();
        QCOMPARE(LetterKeys::signingKey().publicKey, next.publicKey);
        const QList<LetterKeys::KeyInfo> keys = LetterKeys::all();
        QCOMPARE(keys.size(), 2);
        QVERIFY(keys[0].inUse && !keys[1].inUse);
        QCOMPARE(keys[1].publicKey, first.publicKey);
        QCOMPARE(keys[1].created, QDate::currentDate());
        // Lookup goes by the identifier KeyId derives from a public key; an identifier with no row
        // gives an empty array.
        QCOMPARE(LetterKeys::publicKeyOf(LetterSeal::KeyId(first.publicKey)), first.publicKey);
        QVERIFY(LetterKeys::publicKeyOf(QStringLiteral("0123456789abcdef")).isEmpty());
    }

    // A key sealed under another database password is refused with a reason, not used.
    void otherPasswordIsRefused()
    {
        Fixture f;
        f.insert("R_SignKey",
                 {{"KeyId", "0123456789abcdef"},
                  {"PublicKey", QByteArray(32, 'k').toBase64()},
                  {"SecretKey", LetterKeys::Seal(QByteArray(64, 's'), QStringLiteral("其他密码"))},
                  {"InUse", 1}});
        // The only stored key cannot be unsealed, so signingKey throws; the count staying at 1
        // shows it did not make a replacement key.
        QVERIFY_THROWS_EXCEPTION(UserError, LetterKeys::signingKey());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM R_SignKey").toInt(), 1);
    }

    void serverKeepsThePrivateKeyFromClerks()
    {
        if (!Fixture::server())
            QSKIP("a data file has no roles");
        Fixture f;
        // Made first, so a key row exists for the SELECTs below to read.
        LetterKeys::signingKey();
        f.addLogin("签名文员", "pw1", "P1=1");
        f.addLogin("签名打印", "pw2", "P1=1\r\nP4=1");
        struct Case {
            const char *user, *password, *sql;
            bool allowed;
        };
        // The first login may read identifiers and public keys but neither the sealed secret nor
        // the signing functions; the second may call korvel_sign_key but still may not read
        // SecretKey.
        const QList<Case> cases = {
            {"签名文员", "pw1", "SELECT KeyId, PublicKey FROM R_SignKey", true},
            {"签名文员", "pw1", "SELECT SecretKey FROM R_SignKey", false},
            {"签名文员", "pw1", "SELECT korvel_sign_key()", false},
            {"签名文员", "pw1", "SELECT korvel_add_sign_key('a', 'b', 'c')", false},
            {"签名打印", "pw2", "SELECT SecretKey FROM R_SignKey", false},
            {"签名打印", "pw2", "SELECT korvel_sign_key()", true},
        };
        for (const Case &c : cases) {
            const QString name = QStringLiteral("letterkeys-user");
            {
                // The inner scope ends the last use of db before removeDatabase, as Qt expects, so
                // the reused connection name is freed on each pass.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                QString error;
                QVERIFY2(Database::openServer(db, PgTest::withUser(Database::serverUri(), c.user, c.password), &error),
                         qPrintable(error));
                QSqlQuery q(db);
                const bool ok = q.exec(QString::fromUtf8(c.sql));
                QVERIFY2(ok == c.allowed, qPrintable(QString::fromUtf8(c.sql) + ": " + q.lastError().text()));
                // An allowed signing call must also return a non-empty value in its first column.
                if (ok && QByteArray(c.sql).contains("korvel_sign_key"))
                    QVERIFY(q.next() && !q.value(0).toString().isEmpty());
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};

QTEST_MAIN(TestLetterKeys)
#include "test_letterkeys.moc"
