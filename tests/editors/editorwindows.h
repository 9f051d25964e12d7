#pragma once
// What the editor window tests share.

#include "formcoefku.h"
#include "formobjects.h"

// Closes whichever table editor a test left open, without its close question.
inline void deleteOpenEditors() {
    if (auto* e = TfrmObjects::openWindow())
        delete e;
    if (auto* e = TfrmCoefKu::openWindow())
        delete e;
}
