// The main window's side of the screen commands.

#include "formmain.h"

#include "dialogs.h"
#include "formscreenshot.h"
#include "messages.h"

void TForm1::AScreenshotExecute() {
    guarded("Form1::AScreenshotExecute", [&] {
        // One screen window: a second command brings it up and reads again.
        if (frmScreenshot) {
            frmScreenshot->raise();
            frmScreenshot->activateWindow();
            frmScreenshot->BtnGetPictureClick();
            return;
        }
        PrintStatusBarGeneral(Msg(MsgId::ScreenWindowOpened));
        auto* window = new TfrmScreenshot(this);
        window->show();
        // The keyboard goes to the window just opened, so that Tab and Escape work there at once.
        window->activateWindow();
    });
}
