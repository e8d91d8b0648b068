#pragma once
#include <QSqlDatabase>
#include <QString>
#include <memory>

class DataFileMark;

// The data module: owns the one connection to Data/Data.mdb, or in the shared-office mode
// (KORVEL_DATABASE holds a PostgreSQL URI) to that database. The connection opens on the
// first query and checks the database password (the data file) or the data format (the
// server) then; Close() lets the restore command replace the file, and the next query
// opens it again. A server connection found broken is opened again by the next query.
class TDataFrmCon {
public:
    TDataFrmCon();
    ~TDataFrmCon();

    // Start-up check: false (after its message) when the data file is missing or the
    // database server cannot be used.
    bool DataModuleCreate();
    bool IsServer() const { return m_server; }
    // Which database is in use, for the status bar: the data file's path, or
    // "PostgreSQL user@host:port/db" (never a password).
    QString DisplayName() const;
    // The message that ends the program when the database server cannot be used.
    QString UnusableText(const QString &why) const;

    // The open connection; opens it if needed. Throws std::runtime_error when the
    // file cannot be opened or the database password does not match.
    QSqlDatabase ADOConData();
    QString connectionName() const { return m_name; }
    bool Connected() const;
    void Close();

    QString DataPath; // set by DataModuleCreate (or directly by tests and tools)

    // This copy's mark on the data file at DataPath: held from DataModuleCreate on,
    // taken exclusively by a restore.
    DataFileMark &UseMark();

private:
    QSqlDatabase openServer();
    QString m_name;
    bool m_server = false;
    std::unique_ptr<DataFileMark> m_mark;
};

extern TDataFrmCon *DataFrmCon;
