// A number format as typed in a template or a grid footer, with any double: the first
// eight bytes are the value, the rest the format.
#include "FormatFloat.h"
#include "FuzzApp.h"
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double value = 0;
    if (size < sizeof value)
        return 0;
    std::memcpy(&value, data, sizeof value);
    FormatFloat(textOf(data + sizeof value, size - sizeof value), value);
    return 0;
}
