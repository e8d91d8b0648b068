#pragma once
#include <QSqlDatabase>
#include <QString>
#include <memory>

class DataFileMark;

// The data module: owns the one connection to Data/Data.mdb. The connection opens
// on the first query and checks the database password then; Close() lets the restore
// command replace the file, and the next query opens it again.
class TDataFrmCon {
public:
    TDataFrmCon();
    ~TDataFrmCon();

    // Start-up check: false (after its message) when the data file is missing.
    bool DataModuleCreate();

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
    QString m_name;
    std::unique_ptr<DataFileMark> m_mark;
};

extern TDataFrmCon *DataFrmCon;
