/*
 * Runs Python helper scripts to read spreadsheets back: an openpyxl script turns the active xlsx
 * sheet into JSON triples of type tag, value and number format, which ReadXlsx maps onto
 * SheetCell, while ReadCsv checks the byte order mark and then parses with the csv module.
 */
#include "SheetRead.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QString RunPython(const QString &script, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // Only a normal exit with code 0 within two minutes counts; otherwise the script's standard
    // error becomes the reason.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Exit code 0 from an import-only script means openpyxl is installed.
bool HaveOpenpyxl() { return QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import openpyxl"}) == 0; }

bool ReadXlsx(const QString &path, XlsxRows *out, QString *error)
{
    // Dates lose their time part; bool is excluded from numbers because it is a subclass of int in
    // Python, so True falls through to the string branch as "True".
    static const QString script = QStringLiteral(
        "import openpyxl,sys,json,datetime\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "def cell(c):\n"
        "  v=c.value\n"
        "  if v is None: return ['e','','']\n"
        "  if isinstance(v,datetime.datetime): return ['d',v.date().isoformat(),c.number_format]\n"
        "  if isinstance(v,(int,float)) and not isinstance(v,bool): return ['n',float(v),c.number_format]\n"
        "  return ['s',str(v),c.number_format]\n"
        "print(json.dumps([[cell(c) for c in r] for r in ws.iter_rows()]))\n");
    const QString text = RunPython(script, {path}, error);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // A failed run gives empty output, which is not a JSON array, so false comes back with error
    // already set and out left untouched.
    if (!doc.isArray())
        return false;
    out->clear();
    for (const QJsonValue &row : doc.array()) {
        QList<SheetCell> cells;
        for (const QJsonValue &v : row.toArray()) {
            const QJsonArray c = v.toArray();
            SheetCell cell;
            const QString t = c[0].toString();
            cell.type = t == u"s" ? SheetCell::Text
                : t == u"n"       ? SheetCell::Number
                : t == u"d"       ? SheetCell::Date
                                  : SheetCell::Empty;
            // Only numbers take the double; every other tag, including a date's ISO string and an
            // empty cell's "", is kept as text.
            if (cell.type == SheetCell::Number)
                cell.number = c[1].toDouble();
            else
                cell.text = c[1].toString();
            cell.numberFormat = c[2].toString();
            cells << cell;
        }
        *out << cells;
    }
    return true;
}

bool ReadCsv(const QString &path, QList<QStringList> *out, QString *error)
{
    QFile f(path);
    // The mark must be the first three bytes; the script then opens with utf-8-sig, which drops
    // it, and newline='' lets csv handle quoted line breaks.
    if (!f.open(QIODevice::ReadOnly) || f.read(3) != QByteArray("\xEF\xBB\xBF")) {
        if (error)
            *error = QStringLiteral("no UTF-8 byte order mark");
        return false;
    }
    static const QString script = QStringLiteral("import csv,sys,json\n"
                                                 "with open(sys.argv[1],encoding='utf-8-sig',newline='') as f:\n"
                                                 "  print(json.dumps(list(csv.reader(f))))\n");
    const QJsonDocument doc = QJsonDocument::fromJson(RunPython(script, {path}, error).toUtf8());
    if (!doc.isArray())
        return false;
    out->clear();
    for (const QJsonValue &row : doc.array()) {
        QStringList fields;
        for (const QJsonValue &v : row.toArray())
            fields << v.toString();
        *out << fields;
    }
    return true;
}
