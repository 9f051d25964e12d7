#pragma once
// The program's own icon set, compiled into the resources as ":/icons/<name>.svg".

#include <QIcon>

// appIcon("open") is the folder picture; an unknown name gives an icon without pixmaps.
QIcon appIcon(const char* name);
