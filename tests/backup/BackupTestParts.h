// What the backup tests share: the restore question, pressing the backup window's
// buttons, reading files, and a recorder in place of the restart.
#pragma once
#include "BakData.h"
#include "FrmClass.h"
#include "ModalDriver.h"
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

inline const QString kQuestion = "恢复数据将导致现在的数据文件被覆盖，你确认吗？";

// Opens the backup window and presses the named buttons in order.
inline void press(const QStringList &buttons)
{
    ModalDriver driver;
    driver.then<TFrmBakData>([buttons](TFrmBakData *w) {
        w->show();
        [&] {
            QCOMPARE(w->windowTitle(), QString("数据备份或恢复"));
            QCOMPARE(w->size(), QSize(640, 448));
        }();
        for (const QString &b : buttons)
            w->findChild<QPushButton *>(b)->click();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowBakData();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One number from a file other than the open data file.
inline int countIn(const QString &path, const QString &sql)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("peek");
    return n;
}

struct RestartCounter {
    int count = 0;
    RestartCounter()
    {
        BakData::setRestartHook([this] { ++count; });
    }
    ~RestartCounter() { BakData::setRestartHook({}); }
};
