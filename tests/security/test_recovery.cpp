// The recovery command: a data file nobody can log in to is opened up again.
#include "DataCon.h"
#include "Rights.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "Fixture.h"
#include "Session.h"
#include "Login.h"
#include "MessageRecorder.h"
#include "WindowTestKit.h"
#include "PassHash.h"
#include "PubModule.h"
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {
// Outcome of one recovery run. The code stays at -1 when the command timed out or did not exit
// normally, so a check for exit code 0 or 1 fails in those cases.
struct Run {
    int code = -1;
    QString err;
};

// Runs the recovery command on file. The database password goes in through the KORVEL_DB_PASSWORD
// environment variable. The typed bytes go to stdin, which is then closed, so the command sees the
// end of its input right after them. The default password is the one the refusal rows use as the
// right one.
Run resetUser(const QString &name, const QString &file, const QByteArray &typed,
              const QByteArray &dbPassword = "$Mirtal$")
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVEL_DB_PASSWORD", QString::fromLatin1(dbPassword));
    p.setProcessEnvironment(env);
    p.start(KORVEL_NEWDATA, {"--reset-user", name, file});
    p.write(typed);
    p.closeWriteChannel();
    // Waits at most 60 seconds. On a timeout it returns an empty Run, whose code -1 fails both the
    // success and the refusal checks.
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Logs in through the login dialog into session; true when it let the user in.
bool logIn(Session &session, const QString &name, const QString &password)
{
    // The name is cleared first, so a name left over from an earlier successful login on the same
    // session cannot make a refused attempt look like success.
    session.operatorName.clear();
    WindowTestKit::submitLogin(session, name, password);
    return session.operatorName == name;
}
} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void letsTheUserBackIn_data();
    void letsTheUserBackIn();
    void refusesAndChangesNothing_data();
    void refusesAndChangesNothing();
};

void TestRecovery::letsTheUserBackIn_data()
{
    QTest::addColumn<QString>("damage"); // done to the data file with the sqlite3 shell
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("users"); // afterwards
    QTest::newRow("only user removed by hand") << "DELETE FROM I_SysUser"
                                               << "老板" << 1;
    QTest::newRow("forgotten password, rights taken") << "UPDATE I_SysUser SET Pass='$argon2id$forgotten', Pur='P1=1'"
                                                      << "admin" << 1;
    // With no damage the fixture's users stay as they are, and the reset adds this name beside
    // them, so two users are expected afterwards.
    QTest::newRow("another user added beside") << ""
                                               << "经营部" << 2;
}

void TestRecovery::letsTheUserBackIn()
{
    QFETCH(QString, damage);
    QFETCH(QString, name);
    QFETCH(int, users);
    Fixture f;
    const QString file = f.path("Data/Data.mdb");
    // The sqlite3 shell must exit with 0, so a statement that fails to run stops the row here
    // rather than testing an undamaged file.
    if (!damage.isEmpty())
        QCOMPARE(QProcess::execute("sqlite3", {file, damage}), 0);

    // The first line has blanks around the password and the confirmation has none. They are
    // accepted as the same password, and the login below succeeds with the trimmed text.
    const Run r = resetUser(name, file, " 新口令 \n新口令\n");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(!r.err.contains("新口令")); // never shown back

    MessageRecorder rec;
    Session session;
    QVERIFY(!logIn(session, name, "旧口令"));
    QVERIFY(logIn(session, name, "新口令"));
    // Whoever ran the reset knows the password: the user must choose their own.
    QVERIFY(session.mustChangePassword);
    // Rights are counted from 1 but Rights::at takes an index, so right n is at(n - 1).
    for (int n = 1; n <= 23; ++n)
        QVERIFY(CheckPurview(session, Rights::at(n - 1)));
    QCOMPARE(rec.texts(), QStringList{"您输入的密码不正确,请检查后重新输入？"});
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), users);
    const auto row = f.rows("SELECT Pass, Pur FROM I_SysUser WHERE Name=?", {name});
    QCOMPARE(row.size(), 1);
    // The row holds a hash, not the typed text, and its rights text is the all-rights form.
    QVERIFY(IsPasswordHash(row[0][0].toString()));
    QCOMPARE(row[0][1].toString(), Permissions::allText());
}

void TestRecovery::refusesAndChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("dbPassword");
    QTest::addColumn<int>("inUse"); // 1: another connection is writing; 2: a copy of the program runs
    QTest::addColumn<QString>("why");
    const QByteArray pw = "$Mirtal$";
    // Each row's why is a substring that the command's stderr must contain.
    QTest::newRow("typed twice differently") << "admin" << QByteArray("abc\nabd\n") << pw << 0 << "differ";
    QTest::newRow("empty password") << "admin" << QByteArray("  \n  \n") << pw << 0 << "empty";
    // Only one line is typed, so the confirmation never arrives.
    QTest::newRow("input ends early") << "admin" << QByteArray("abc\n") << pw << 0 << "no password";
    QTest::newRow("name with blanks") << " admin" << QByteArray("abc\nabc\n") << pw << 0 << "blanks";
    QTest::newRow("wrong database password")
        << "admin" << QByteArray("abc\nabc\n") << QByteArray("other") << 0 << "wrong database password";
    QTest::newRow("program writing") << "admin" << QByteArray("abc\nabc\n") << pw << 1 << "in use";
    QTest::newRow("program running") << "admin" << QByteArray("abc\nabc\n") << pw << 2 << "in use";
}

void TestRecovery::refusesAndChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, dbPassword);
    QFETCH(int, inUse);
    QFETCH(QString, why);
    Fixture f;
    const auto before = f.rows("SELECT * FROM I_SysUser");
    DataFileMark running(f.path("Data/Data.mdb"));
    if (inUse == 1)
        f.exec("BEGIN IMMEDIATE");
    // The mark must report Held before the command runs, so that the command sees another copy
    // running.
    if (inUse == 2)
        QCOMPARE(running.hold(0), DataFileMark::Held);
    const Run r = resetUser(name, f.path("Data/Data.mdb"), typed, dbPassword);
    if (inUse == 1)
        f.exec("ROLLBACK");
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    // Whatever the refusal, every user row must equal the rows read before the run.
    QCOMPARE(f.rows("SELECT * FROM I_SysUser"), before);
}

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
