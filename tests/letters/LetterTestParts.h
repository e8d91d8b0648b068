// What the letter window tests share: an account set, a letter, the register opened
// as the set list leaves it, and a step that fills the letter editor.
#pragma once
#include "TestSession.h"
#include "AddEditRef.h"
#include "Fixture.h"
#include "LetterWindows.h"
#include "ModalDriver.h"
#include "PubModule.h"
#include "Referral.h"
#include <QDate>
#include <QPushButton>
#include <functional>

inline int makeSet(const Fixture &f, int year, const QString &name)
{
    const int id = int(
        f.insert("R_Item", {{"Year", year}, {"YearText", QString::number(year) + "年"}, {"CorpName", name}}));
    f.insert("R_Corp",
             {{"ItemID", id},
              {"CorpName", name},
              {"CorpTel", "0571-1"},
              {"CorpFax", "0571-2"},
              {"CorpAddress", "杭州"},
              {"RefCodeShort", "浙建介NO："},
              {"LicenceName", "王五"}});
    return id;
}

inline qint64 addLetter(const Fixture &f, int set, qint64 number, const QString &project, const QString &date,
                        QVariantMap more = {})
{
    more["ItemID"] = set;
    more["RefNumber"] = number;
    more["ProjectName"] = project;
    more["BuildUnits"] = more.value("BuildUnits", QStringLiteral("建设局"));
    more["DateStart"] = date;
    more["DateEnd"] = QDate::fromString(date, Qt::ISODate).addDays(30).toString(Qt::ISODate);
    return f.insert("R_RefList", more);
}

// Opens the register on a set the way the set list leaves it, and runs body in it.
inline void inRegister(ModalDriver &d, int set, const std::function<void(TFrmReferral *)> &body)
{
    CurrentSession().letters.id = set;
    CurrentSession().letters.year = 2009;
    CurrentSession().letters.name = QStringLiteral("浙江建工");
    d.then<TFrmReferral>([body](TFrmReferral *w) {
        w->show();
        body(w);
        return int(QDialog::Rejected);
    });
    LetterWindows::ShowReferral(CurrentSession());
}

// Queues a step for the letter editor: fill, press 确定, hand back whether it closed.
inline void editorStep(ModalDriver &d, const std::function<void(TFrmAddEditRef *)> &fill, bool *closed = nullptr)
{
    d.then<TFrmAddEditRef>([fill, closed](TFrmAddEditRef *e) {
        e->show();
        fill(e);
        e->BtnOK->click();
        if (closed)
            *closed = e->result() == QDialog::Accepted;
        return e->result();
    });
}
