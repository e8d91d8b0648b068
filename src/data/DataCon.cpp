#include "DataCon.h"
#include "AppPaths.h"
#include "ChangeLog.h"
#include "Database.h"
#include "DataFile.h"
#include "Dataset.h"
#include "DataFileMark.h"
#include "FileRows.h"
#include "JetFunctions.h"
#include "Messages.h"
#include "PubModule.h"
#include "ServerSql.h"
#include "Settings.h"
#include "SqlRun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <stdexcept>
#include <unistd.h>

TDataFrmCon *DataFrmCon = nullptr;

TDataFrmCon::TDataFrmCon()
    : m_name(QStringLiteral("ADOConData-") + QUuid::createUuid().toString(QUuid::Id128)), m_server(Database::isServer())
{
    QSqlDatabase::addDatabase(m_server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (m_server) {
        Dataset::setNameSpelling(Schema::columnSpellings());
        // Data sets write on the connection by its name: one the server ended is opened
        // again for them as for the wrappers.
        ServerSql::setReopener(m_name, [this] { openServer(); });
    }
}

TDataFrmCon::~TDataFrmCon()
{
    ServerSql::setReopener(m_name, {});
    Close();
    QSqlDatabase::removeDatabase(m_name);
}

bool TDataFrmCon::DataModuleCreate()
{
    if (m_server) {
        // PostgreSQL's own sign-in replaces the data file's checks; a server that cannot
        // be used is said here, naming it, and the program ends.
        try {
            ADOConData();
            return true;
        } catch (const SqlFault::Error &e) {
            // An address without a user of its own: each clerk signs in with their own name
            // at the login, so a server that answers is enough for now.
            const QUrl url(Database::serverUri());
            if (e.kind() == SqlFault::Kind::Lost && url.userName().isEmpty() && Database::answers(url.toString()))
                return true;
            Messages::show(UnusableText(e.text()), QStringLiteral("提示"), MsgIcon::Error);
            return false;
        } catch (const std::exception &e) {
            Messages::show(UnusableText(QString::fromUtf8(e.what())), QStringLiteral("提示"), MsgIcon::Error);
            return false;
        }
    }
    const QString path = AppPaths::dataFile();
    if (!QFileInfo(path).isFile()) {
        Messages::info(QStringLiteral("数据库文件没有找到，系统停止运行。"));
        return false;
    }
    DataPath = path;
    // Marked before anything opens the file; a restore under way in another copy
    // finishes first (it holds the mark until the new file has its name).
    switch (UseMark().hold(5000)) {
    case DataFileMark::Held:
        break;
    case DataFileMark::Restoring:
        Messages::info(QStringLiteral("数据文件正在由另一个运行中的本程序恢复备份，请稍后再启动。"));
        return false;
    case DataFileMark::Unavailable:
        // Unmarked, a restore in another copy would not see this one: said once, where
        // this copy could write into the file.
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
            Messages::info(QStringLiteral("无法在数据文件旁建立使用标记“%1”，另一个运行中的本程序可能在本程序使用数据时"
                                          "恢复备份。请让管理员检查数据文件夹的权限。")
                               .arg(QDir::toNativeSeparators(UseMark().lockFile())));
        break;
    }
    return true;
}

QString TDataFrmCon::UnusableText(const QString &why) const
{
    return QStringLiteral("无法使用数据库服务器“%1”：\n%2\n\n系统停止运行。").arg(DisplayName(), why.simplified());
}

DataFileMark &TDataFrmCon::UseMark()
{
    if (!m_mark || m_mark->dataFile() != DataPath)
        m_mark = std::make_unique<DataFileMark>(DataPath);
    return *m_mark;
}

bool TDataFrmCon::Connected() const { return QSqlDatabase::database(m_name, false).isOpen(); }

QString TDataFrmCon::DisplayName() const
{
    return m_server ? Database::displayName() : QDir::toNativeSeparators(DataPath);
}

QSqlDatabase TDataFrmCon::openServer()
{
    // Said lost in this command already: the next command opens it again.
    if (SqlFault::lostInCommand())
        throw SqlFault::Error(SqlFault::Kind::Lost, QStringLiteral("the connection was lost during this command"));
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        if (!ServerSql::lost(db))
            return db;
        db.close(); // the server went away or restarted: try once more below
    }
    QString error;
    // Out of reach: said as a lost connection by the statement that needed it.
    if (!Database::openServer(db, Database::serverUri(), &error))
        throw SqlFault::Error(SqlFault::Kind::Lost, error);
    // The layout of the tables: a database made by a newer version is not touched.
    QString why;
    try {
        const auto format = SqlRun::run(db, QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name='Format'"));
        if (format.rows.isEmpty())
            why = QStringLiteral("这个数据库不是本系统的数据库（缺少系统信息）。");
        else if (format.rows.first().value(0).toInt() > DataFile::FormatVersion)
            why = QStringLiteral(
                      "这个数据库由较新版本的本系统建立（数据格式 %1，这个版本只能使用格式 %2），请用新版本打开它。")
                      .arg(format.rows.first().value(0).toString())
                      .arg(DataFile::FormatVersion);
    } catch (const SqlFault::Error &e) {
        if (e.kind() == SqlFault::Kind::Lost)
            throw;
        why = QStringLiteral("这个数据库不是本系统的数据库（缺少系统信息）。");
    }
    if (!why.isEmpty()) {
        db.close();
        throw std::runtime_error(why.toStdString());
    }
    DataFile::upgrade(db);
    return db;
}

QSqlDatabase TDataFrmCon::ADOConData()
{
    if (m_server)
        return openServer();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        return db;
    if (DataPath.isEmpty() || !QFileInfo(DataPath).isFile())
        throw std::runtime_error("the data file was not found");
    db.setDatabaseName(DataFile::openUri(DataPath));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    FileRows::waitForLocks(db, 5000);
    const QString why = DataFile::verify(db, Settings::dbPassword());
    if (!why.isEmpty()) {
        db.close();
        throw std::runtime_error(why.toStdString());
    }
    JetFunctions::install(db);
    DataFile::upgrade(db);
    ChangeLog::install(db);
    return db;
}

void TDataFrmCon::Close()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
}
