#pragma once
#include "TestSession.h"
#include "Session.h"

// The session the tests sign in to and hand to the windows they open.
Session &CurrentSession();
