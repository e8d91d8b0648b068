#pragma once
#include "Dataset.h"
#include "SqlFault.h"
#include <QString>
#include <QVariantList>

class TDataFrmCon;

// The query wrapper every window uses: runs a statement by its action word and turns
// every database error into one fixed message. Values travel as bound parameters.
class TADOClass {
public:
    explicit TADOClass(TDataFrmCon *con = nullptr); // nullptr: the program's DataFrmCon
    ~TADOClass();
    TADOClass(const TADOClass &) = delete;
    TADOClass &operator=(const TADOClass &) = delete;

    void SetSQL(const QString &sql, const QVariantList &params = {});
    QString GetSQL() const { return SQL; }
    // Runs sql by action word ("Search", "ExecSQL", "Add", "Mod", "Del"; exact case).
    // The parameters given to SetSQL travel with the same text.
    void Execute(const QString &sql, const QString &action);
    void Execute(const QString &sql, const QString &action, const QVariantList &params);
    void OpenSQL(const QString &sql, const QVariantList &params = {});
    void RunSQL(const QString &sql, const QVariantList &params = {});
    void UpdateSQL(const QString &sql, const QVariantList &params = {});

    Dataset *const Query; // the open result; grids and reports bind to it
    Dataset *DataSource() const { return Query; }

    // The fixed messages, for the data layer's own statements.
    enum class Failure { Statement, Query, Run, Update };
    static void ShowFailure(Failure which);
    // A fault in its own words: a damaged file goes to its handler; a full disk, a
    // read-only file, a lost server (once per command) and a clash with another user get
    // their text. False when the kind has none and the caller's general message is due.
    static bool SayFault(SqlFault::Kind kind);

private:
    bool command(const QString &sql, const QVariantList &params);
    // Shows the message; inside a transaction also rolls it back and stops the command.
    void failed(Failure which);
    TDataFrmCon *m_con;
    QString SQL;
    QVariantList Params;
    bool m_said = false; // the last failure was said in its own words already
};
