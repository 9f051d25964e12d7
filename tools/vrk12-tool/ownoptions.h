#pragma once
// The commands described and run in files of their own (main.cpp has the rest and the list of
// all). Each reports failures through fail() and returns the process's exit code: 0 done,
// 1 failed, 2 wrong use.

#include "commandline.h"

const Cli::Command& reportCommand();     // reportcommands.cpp
const Cli::Command& protocolCommand();   // reportcommands.cpp
const Cli::Command& namesCommand();      // tablecommands.cpp
const Cli::Command& coefkuCommand();     // tablecommands.cpp
const Cli::Command& screenshotCommand(); // screencommands.cpp
const Cli::Command& pointsCommand();     // pointscommands.cpp
const Cli::Command& verdictCommand();    // verdictcommands.cpp
