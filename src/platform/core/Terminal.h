#pragma once
#include <QString>
#include <optional>

// Reading a secret from the terminal for the command-line tools.
namespace Terminal {
// Shows prompt on stderr and reads one line from stdin without echoing it when stdin
// is a terminal (piped input is read as it comes). No value at end of input.
std::optional<QString> readSecret(const QString &prompt);
} // namespace Terminal
