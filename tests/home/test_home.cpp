// Where the data lives (program folder, KORVEL_HOME, the user's data folder) and
// what a first start lays out there.
#include "AppPaths.h"
#include "DataFile.h"
#include "UserHome.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
// Makes the parent folders first, so a file can sit deep inside a fresh temporary folder. A failed
// open makes QVERIFY record the failure and return from this helper only, so the calling test goes
// on to its own checks.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a comparison against the expected
// contents fails without crashing.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestHome : public QObject {
    Q_OBJECT
private slots:
    void chooseHome();
    void readOnlyProgramFolderForAnOrdinaryUser();
    void korvelHomeFromTheEnvironment();
    void firstStartLaysOutTheUserFolder();
    void foldersItDoesNotPrepare();
    void serverModeMakesNoDataFile();
};

// chooseHome takes the program folder, the KORVEL_HOME value and the user's data folder, and
// returns a kind and a folder. The cases show its results. A trailing slash on KORVEL_HOME is
// dropped ("/srv/office/korvel/" gives "/srv/office/korvel"). The user kind adds "/korvel" to the
// user folder.
void TestHome::chooseHome()
{
    QTemporaryDir program;
    const QString user = QStringLiteral("/home/someone/.local/share");
    struct Case {
        const char *what;
        QString programDir, korvelHome;
        AppPaths::HomeKind kind;
        QString dir;
    };
    const Case cases[] = {
        {"writable program folder", program.path(), {}, AppPaths::HomeKind::Program, program.path()},
        {"KORVEL_HOME wins over it", program.path(), QStringLiteral("/srv/office/korvel/"),
         AppPaths::HomeKind::Explicit, QStringLiteral("/srv/office/korvel")},
        // Read-only for the user, and a system folder even for root.
        {"installed program",
         QStringLiteral("/usr/bin"),
         {},
         AppPaths::HomeKind::User,
         user + QStringLiteral("/korvel")},
        {"KORVEL_HOME with an installed program", QStringLiteral("/usr/bin"), QStringLiteral("/srv/k"),
         AppPaths::HomeKind::Explicit, QStringLiteral("/srv/k")},
        {"missing program folder",
         program.path() + QStringLiteral("/gone"),
         {},
         AppPaths::HomeKind::User,
         user + QStringLiteral("/korvel")},
    };
    // Each case's label is the failure message, so a failing row names itself.
    for (const Case &c : cases) {
        const AppPaths::Home h = AppPaths::chooseHome(c.programDir, c.korvelHome, user);
        QVERIFY2(h.kind == c.kind, c.what);
        QCOMPARE(h.dir, c.dir);
    }
}

void TestHome::readOnlyProgramFolderForAnOrdinaryUser()
{
    // Skipped for root, since taking away the write bit below would not stop root from writing
    // there.
    if (geteuid() == 0)
        QSKIP("root can write to any folder outside the system ones");
    QTemporaryDir program;
    // The owner keeps read and execute but not write, so the folder exists yet cannot be written
    // to. chooseHome must then fall back to the user kind.
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    const AppPaths::Home h = AppPaths::chooseHome(program.path(), {}, QStringLiteral("/tmp/u"));
    // Write permission is given back before the checks, so the temporary folder can still be
    // removed if a check fails.
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(h.kind == AppPaths::HomeKind::User);
    QCOMPARE(h.dir, QStringLiteral("/tmp/u/korvel"));
}

void TestHome::korvelHomeFromTheEnvironment()
{
    QTemporaryDir office;
    // The variable is set only around the two calls and is unset before any check, so a failing
    // check does not leave it set for the tests after. The data file is the home folder plus
    // "/Data/Data.mdb".
    qputenv("KORVEL_HOME", office.path().toUtf8());
    const AppPaths::Home h = AppPaths::home();
    const QString dataFile = AppPaths::dataFile();
    qunsetenv("KORVEL_HOME");
    QVERIFY(h.kind == AppPaths::HomeKind::Explicit);
    QCOMPARE(dataFile, office.path() + QStringLiteral("/Data/Data.mdb"));
}

void TestHome::firstStartLaysOutTheUserFolder()
{
    QTemporaryDir tmp;
    const QString shared = tmp.filePath(QStringLiteral("share/korvel"));
    write(shared + QStringLiteral("/Report/介绍信.fr3"), "shipped letter");
    write(shared + QStringLiteral("/Report/投标项目一览表.fr3"), "shipped list");
    write(shared + QStringLiteral("/Report/notes.txt"), "not a template");
    // Making a shipped template read-only tests that its copy in the user folder still comes out
    // writable by its owner.
    QFile::setPermissions(shared + QStringLiteral("/Report/投标项目一览表.fr3"), QFile::ReadOwner | QFile::ReadOther);
    const AppPaths::Home home{tmp.filePath(QStringLiteral("user/korvel")), AppPaths::HomeKind::User};
    // The user's own edit of one template is already there.
    write(home.dir + QStringLiteral("/Report/介绍信.fr3"), "my letter");

    QString error;
    // On a first start, prepare must create a data file that verifyFile accepts (an empty result).
    // It must copy only .fr3 templates that are not already present, and leave the user's edited
    // letter alone.
    QVERIFY2(UserHome::prepare(home, shared, &error), qPrintable(error));
    const QString data = home.dir + QStringLiteral("/Data/Data.mdb");
    QVERIFY(DataFile::verifyFile(data, QStringLiteral("$Mirtal$")).isEmpty());
    {
        // Its first user's password is the setting's, known to others: changed at the first sign-in.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
        db.setDatabaseName(data);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The single user's ID is appended to 'MustChange:', so a count of exactly 1 means that
        // user is flagged for a password change.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM I_DbInfo WHERE Name = 'MustChange:' ||"
                                      " (SELECT ID FROM I_SysUser)")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    // Called after the block closes, once the connection handle inside it has been destroyed,
    // because Qt warns when a connection still in use is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("first"));
    QCOMPARE(read(home.dir + QStringLiteral("/Report/介绍信.fr3")), QByteArray("my letter"));
    const QString copied = home.dir + QStringLiteral("/Report/投标项目一览表.fr3");
    QCOMPARE(read(copied), QByteArray("shipped list"));
    // Root can write whatever the bits say, hence the alternative; the owner-write bit is then
    // checked on its own.
    QVERIFY(QFileInfo(copied).isWritable() || geteuid() == 0);
    QVERIFY(QFileInfo(copied).permissions() & QFile::WriteOwner);
    QVERIFY(!QFileInfo::exists(home.dir + QStringLiteral("/Report/notes.txt")));

    // A later start keeps the data file and the user's templates as they are.
    write(copied, "edited list");
    // Comparing the data file byte for byte shows that the second prepare neither rewrote nor
    // recreated it.
    const QByteArray before = read(data);
    QVERIFY2(UserHome::prepare(home, shared, &error), qPrintable(error));
    QCOMPARE(read(data), before);
    QCOMPARE(read(copied), QByteArray("edited list"));
}

// For a Program home, and for an Explicit home whose folder is absent, prepare succeeds without
// creating anything. An Explicit folder that exists gets a data file and the templates.
void TestHome::foldersItDoesNotPrepare()
{
    QTemporaryDir tmp;
    const QString shared = tmp.filePath(QStringLiteral("share"));
    write(shared + QStringLiteral("/Report/a.fr3"), "a");
    QString error;
    // The program's own folder is laid out by whoever put the program there.
    QVERIFY(UserHome::prepare({tmp.filePath(QStringLiteral("prog")), AppPaths::HomeKind::Program}, shared, &error));
    // A named office folder that is not there (not mounted) gets no empty data file.
    QVERIFY(UserHome::prepare({tmp.filePath(QStringLiteral("share-not-mounted")), AppPaths::HomeKind::Explicit}, shared,
                              &error));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("prog"))));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("share-not-mounted"))));
    // An existing one is prepared like the user's folder.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("office")));
    QVERIFY2(UserHome::prepare({tmp.filePath(QStringLiteral("office")), AppPaths::HomeKind::Explicit}, shared, &error),
             qPrintable(error));
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("office/Data/Data.mdb"))));
    QCOMPARE(read(tmp.filePath(QStringLiteral("office/Report/a.fr3"))), QByteArray("a"));
}

void TestHome::serverModeMakesNoDataFile()
{
    QTemporaryDir tmp;
    const QString shared = tmp.filePath(QStringLiteral("share"));
    write(shared + QStringLiteral("/Report/a.fr3"), "a");
    const AppPaths::Home home{tmp.filePath(QStringLiteral("user/korvel")), AppPaths::HomeKind::User};
    // Naming a server database during prepare makes it copy the templates but create no local data
    // file. The variable is unset before the checks.
    qputenv("KORVEL_DATABASE", "postgresql://clerk@db.office:5432/korvel");
    QString error;
    const bool ok = UserHome::prepare(home, shared, &error);
    qunsetenv("KORVEL_DATABASE");
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(read(home.dir + QStringLiteral("/Report/a.fr3")), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(home.dir + QStringLiteral("/Data/Data.mdb")));
}

// QCoreApplication is enough here, because these tests open no windows.
QTEST_GUILESS_MAIN(TestHome)
#include "test_home.moc"
