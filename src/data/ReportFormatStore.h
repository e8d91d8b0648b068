#pragma once
#include <QString>

class TADOClass;

// The report formats of one printing window: R_Report (letters) or B_Report (bids),
// each a name and a template path relative to the program folder.
namespace ReportFormatStore {
// Every format of table, in stored order.
void openFormats(TADOClass &q, const QString &table);
void addFormat(const QString &table, const QString &name, const QString &path);
} // namespace ReportFormatStore
