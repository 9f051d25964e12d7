#pragma once
// vrk12-tool library ACTION: the measurement library from the command line (add, query, stats,
// remove, info), every action with --db URL.

#include "commandline.h"

#include <QStringList>

// The entry in the list of commands and "help library".
const Cli::Command& libraryCommand();
// Runs "library ACTION ..." (the words after "library"): its exit code.
int runLibrary(const QStringList& words);
