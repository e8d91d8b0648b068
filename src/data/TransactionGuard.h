#pragma once
#include <QString>

class TDataFrmCon;

// All or nothing for a command that writes several rows: every statement run through
// a TADOClass and every data set post or delete on the same connection belongs to
// the transaction while the guard lives.
//
//     TransactionGuard tx;              // begins (or joins the one already open)
//     del.SetSQL("Delete from B_BidList where ItemID=?", {id});
//     del.Execute(del.GetSQL(), "Del");  // a failure: message, rollback, CommandAborted
//     list->Delete();                    // a failure: rollback, UserError
//     tx.commit();
//
// A failing statement inside shows its one message, rolls everything back at once
// (the data sets put their changed rows back, so windows show what the file holds)
// and throws, so the command stops there; the general error handler ends it without
// a second message. Leaving the scope without commit() rolls back as well. A guard
// made while another is alive joins it: only the outermost commit writes, and an
// inner guard left uncommitted rolls back the whole transaction.
class TransactionGuard {
public:
    // Begins on con (nullptr: the program's DataFrmCon). When the connection cannot
    // be opened or the transaction cannot begin, shows the wrapper's update failure
    // message (a lost server connection in its own words) and throws CommandAborted.
    explicit TransactionGuard(TDataFrmCon *con = nullptr);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Commits (the outermost guard) or leaves this level. A failed commit rolls back,
    // shows the wrapper's update failure message (or the lost connection's) and throws
    // CommandAborted; a transaction rolled back earlier throws CommandAborted without a
    // message.
    void commit();

private:
    QString m_connection;
    bool m_done = false;
};
