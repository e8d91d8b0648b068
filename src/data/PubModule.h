#pragma once
#include "Session.h"

// The program's one sign-in session, while windows still reach it from here.
Session &CurrentSession();

// True when the session holds r; otherwise tells the operator they lack the right and
// returns false, and the calling command must end at once.
bool CheckPurview(const Session &session, Right r);
bool CheckPurview(Right r);
