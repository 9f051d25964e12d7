// The main window's side of the reports commands.

#include "formmain.h"

void TForm1::APrintExecute() {}

void TForm1::APrintProtocolExecute() {}
