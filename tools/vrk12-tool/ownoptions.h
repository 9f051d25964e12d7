#pragma once
// The commands that read their own options (everything after the command's name), each in a
// file of its own. They print their usage for --help, report failures through fail() and
// return the process's exit code: 0 done, 1 failed, 2 wrong use.

#include <QStringList>

int reportCommand(const QStringList& args);     // reportcommands.cpp
int protocolCommand(const QStringList& args);   // reportcommands.cpp
int namesCommand(const QStringList& args);      // tablecommands.cpp
int coefkuCommand(const QStringList& args);     // tablecommands.cpp
int screenshotCommand(const QStringList& args); // screencommands.cpp
int pointsCommand(const QStringList& args);     // pointscommands.cpp
