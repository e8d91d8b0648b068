#pragma once
#include "Session.h"

// True when the session holds r; otherwise tells the operator they lack the right and
// returns false, and the calling command must end at once.
bool CheckPurview(const Session &session, Right r);
