#include "DataCon.h"
#include "AppPaths.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "JetFunctions.h"
#include "Messages.h"
#include "PubModule.h"
#include "Settings.h"
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

TDataFrmCon *DataFrmCon = nullptr;

TDataFrmCon::TDataFrmCon()
    : m_name(QStringLiteral("ADOConData-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

TDataFrmCon::~TDataFrmCon()
{
    Close();
    QSqlDatabase::removeDatabase(m_name);
}

bool TDataFrmCon::DataModuleCreate()
{
    const QString path = AppPaths::dataFile();
    if (!QFileInfo(path).isFile()) {
        Messages::info(QStringLiteral("数据库文件没有找到，系统停止运行。"));
        return false;
    }
    DataPath = path;
    // Marked before anything opens the file; a restore under way in another copy
    // finishes first (it holds the mark until the new file has its name).
    if (UseMark().hold(5000) == DataFileMark::Restoring) {
        Messages::info(QStringLiteral("数据文件正在由另一个运行中的本程序恢复备份，请稍后再启动。"));
        return false;
    }
    PurviewList.clear();
    return true;
}

DataFileMark &TDataFrmCon::UseMark()
{
    if (!m_mark || m_mark->dataFile() != DataPath)
        m_mark = std::make_unique<DataFileMark>(DataPath);
    return *m_mark;
}

bool TDataFrmCon::Connected() const { return QSqlDatabase::database(m_name, false).isOpen(); }

QSqlDatabase TDataFrmCon::ADOConData()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        return db;
    if (DataPath.isEmpty() || !QFileInfo(DataPath).isFile())
        throw std::runtime_error("the data file was not found");
    db.setDatabaseName(DataFile::openUri(DataPath));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    const QString why = DataFile::verify(db, Settings::dbPassword());
    if (!why.isEmpty()) {
        db.close();
        throw std::runtime_error(why.toStdString());
    }
    JetFunctions::install(db);
    DataFile::upgrade(db);
    return db;
}

void TDataFrmCon::Close()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
}
