// Any double as an amount in Chinese capitals, any year, month and day as a date.
#include "ChineseWording.h"
#include "FuzzApp.h"
#include <QDate>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double amount = 0;
    int ymd[3] = {};
    if (size < sizeof amount + sizeof ymd)
        return 0;
    std::memcpy(&amount, data, sizeof amount);
    std::memcpy(ymd, data + sizeof amount, sizeof ymd);
    bool ok = true;
    const QString words = AmountToChinese(amount, &ok);
    // Refused amounts give no words; a whole fen or more always gives some.
    if ((!ok && !words.isEmpty()) || (ok && words.isEmpty() && std::fabs(amount) >= 0.01))
        std::abort();
    DateToChinese(QDate(ymd[0], ymd[1], ymd[2]));
    return 0;
}
