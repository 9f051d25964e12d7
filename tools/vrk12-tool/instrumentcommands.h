#pragma once
// vrk12-tool's instrument commands: the program's USB library loader and command protocol,
// run on the tool's own thread without windows.

#include <QString>

// Reads the instrument's whole archive into a project file. 0, or 1 after a message.
int downloadArchive(const QString& output);
// Copies the instrument's EEPROM and/or Flash (an empty name skips it) into files.
int dumpMemories(const QString& eepromFile, const QString& flashFile);
