// The main window's side of the screen commands.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/screen/formscreenshot.h"
#include "i18n/messages.h"

void TForm1::AScreenshotExecute() {
    guarded("Form1::AScreenshotExecute", [&] {
        // One screen window: a second command brings it up and reads again.
        if (TfrmScreenshot* open = TfrmScreenshot::instance()) {
            open->raise();
            open->activateWindow();
            open->BtnGetPictureClick();
            return;
        }
        PrintStatusBarGeneral(Msg(MsgId::ScreenWindowOpened));
        auto* window = new TfrmScreenshot(context());
        window->show();
        // The keyboard goes to the window just opened, so that Tab and Escape work there at once.
        window->activateWindow();
    });
}
