#pragma once
#include <QString>
#include <stdexcept>

// An error meant for the user: its text is shown by the general error handler.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A command that stopped after its failure was already shown (a statement inside a
// transaction failed): the handlers end it without a second message.
class CommandAborted : public std::runtime_error {
public:
    CommandAborted() : std::runtime_error("command aborted") {}
};
