#pragma once
#include "Modal.h"
#include <utility>

// Builds a bid window from its constructor arguments and runs it through RunModal; the
// window is gone afterwards, also when an exception passes.
template <class W, class... Args>
int RunBidWindow(Args &&...args)
{
    W w(std::forward<Args>(args)...);
    return RunModal(&w);
}
