#pragma once
// What the editor window tests share.

#include "app/editors/formcoefku.h"
#include "app/editors/formobjects.h"

// Closes whichever table editor a test left open, without its close question.
inline void deleteOpenEditors() {
    if (auto* e = TfrmObjects::instance())
        delete e;
    if (auto* e = TfrmCoefKu::instance())
        delete e;
}
