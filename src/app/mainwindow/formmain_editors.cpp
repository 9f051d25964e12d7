// The main window's side of the editors commands: one editor window of each kind at most.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/editors/formcoefku.h"
#include "app/editors/formobjects.h"
#include "i18n/messages.h"

namespace {

// The open window comes to the front; otherwise a new one opens.
template <typename Window> void openEditor(TForm1* form, MsgId openedText) {
    if (Window* open = Window::instance()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new Window(form->context());
    window->show();
    // The keyboard goes to the window just opened, so that Tab and Escape work there at once.
    window->activateWindow();
    form->PrintStatusBarGeneral(Msg(openedText));
}

} // namespace

void TForm1::AObjectsExecute() {
    guarded("Form1::AObjectsExecute",
            [&] { openEditor<TfrmObjects>(this, MsgId::NamesWindowOpened); });
}

void TForm1::ACoefKuExecute() {
    guarded("Form1::ACoefKuExecute", [&] { openEditor<TfrmCoefKu>(this, MsgId::KuWindowOpened); });
}
