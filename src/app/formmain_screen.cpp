// The main window's side of the screen commands.

#include "formmain.h"

void TForm1::AScreenshotExecute() {}
