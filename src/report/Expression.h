#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// Expressions inside a text object: literal text with {name} variables and [..]
// brackets holding a field (源."列"), an aggregate (SUM(源."列")), a system value
// (Page, TotalPages, Date, Time, Line) or a name for the value request.
namespace rpt {

struct Segment {
    enum Kind { Literal, Variable, Field, Aggregate, Page, TotalPages, Date, Time, Line };
    Kind kind = Literal;
    QString text;   // literal text, or the variable name as the value request sees it
    QString source; // fields
    QString column;
    int agg = -1;   // aggregates: index into the compiled aggregate list
    QString format; // [expr:format] overrides the object's format
    // Resolved by the layout engine: data source and column indexes of a field.
    int srcIndex = -1;
    int colIndex = -1;
};

struct AggregateSpec {
    enum Func { Sum, Count, Avg, Min, Max };
    enum Scope { Auto, Group, Page, Report };
    Func func = Sum;
    Scope scope = Auto;
    Segment arg; // a field or variable; Literal (empty) for COUNT()
};

struct CompiledText {
    QList<Segment> segments;
    bool dynamic = false;       // anything but literal text
    bool hasTotalPages = false; // filled after layout
};

// Compiles text; aggregates found are appended to aggs.
CompiledText compileText(const QString &text, QList<AggregateSpec> *aggs);

// Formats a value for printing: numbers with a Delphi-style number format ("0.00",
// "#,##0.##"), dates with a Qt date format; other values as their text.
QString formatValue(const QVariant &v, const QString &format);
QString formatNumber(double v, const QString &format);

} // namespace rpt
