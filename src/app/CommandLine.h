#pragma once

// --help and --version: answered before any window exists, so they work without a
// display. Returns the exit code, or -1 when the program should start as usual.
namespace CommandLine {
int handle(int argc, char **argv);
} // namespace CommandLine
