// The main window's side of the editors commands.

#include "formmain.h"

void TForm1::AObjectsExecute() {}

void TForm1::ACoefKuExecute() {}
