#pragma once
#include "Rights.h"
#include <QString>

// An account set open in a register: its key, year and name.
struct OpenSet {
    int id = 0;
    int year = 0;
    QString name;
};

// Who is signed in, what they may do, and the account sets they opened.
struct Session {
    QString operatorName;
    Permissions rights;
    // The password was set by someone else (a new data file's first user, a reset): the
    // user chooses their own before any work.
    bool mustChangePassword = false;
    OpenSet letters;
    OpenSet bids;
};
