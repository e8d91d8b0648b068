// Expression text of a text object, and a number or date format, through the compiler
// and the formatter. Input: the text, then after the first line break the format.
#include "Expression.h"
#include "FuzzApp.h"
#include <QDate>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double number = 0;
    if (size >= sizeof number)
        std::memcpy(&number, data, sizeof number);
    const QString all = textOf(data, size);
    const qsizetype cut = all.indexOf(QLatin1Char('\n'));
    const QString text = cut < 0 ? all : all.left(cut);
    const QString format = cut < 0 ? QString() : all.mid(cut + 1);
    QList<rpt::AggregateSpec> aggs;
    rpt::compileText(text, &aggs);
    rpt::formatNumber(number, format);
    rpt::formatValue(QVariant(number), format);
    rpt::formatValue(QVariant(QDate(2009, 12, 31)), format);
    rpt::formatValue(QVariant(text), format);
    return 0;
}
