// The look of every window: ten skins of our own or the plain system look, and the rim.

#include "app/mainwindow/formmain.h"

#include "app/common/dialogs.h"
#include "app/common/icons.h"
#include "app/mainwindow/skins.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

// Builds the skin menu and carries out what is picked there or set by number. A picked item goes
// through its caption to a skin number, and Skins::apply gets that number together with the rim
// state, so a change of one keeps the other. Skins holds the current state; skinItems mirrors it
// as check marks and is indexed by skin number, with 0 for the plain system look. createSkinMenu
// has to run before a handler touches skinItems.
void TForm1::createSkinMenu() {
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    skinItems.resize(Skins::Count + 1);
    for (int n = 1; n <= Skins::Count; ++n) {
        QAction* item = itmSkin->addAction(Skins::caption(n));
        item->setCheckable(true);
        group->addAction(item);
        skinItems[n] = item;
        connect(item, &QAction::triggered, this, [this, item] { itmNewSkinClick(item); });
    }
    QAction* none = itmSkin->addAction(Skins::caption(0));
    none->setCheckable(true);
    group->addAction(none);
    skinItems[0] = none;
    connect(none, &QAction::triggered, this, [this] { itmNoSkinClick(); });
    itmSkin->addSeparator();
    itmSkin->addAction(itmExtraBorder);
}

// The undo step is recorded before SetSkin, while the old skin is still the current one.
void TForm1::itmNewSkinClick(QAction* item) {
    guarded("Form1::itmNewSkinClick", [&] {
        // A menu may have added an accelerator mark to the caption.
        QString name = item->text();
        const qsizetype amp = name.indexOf(u'&');
        if (amp >= 0)
            name.remove(amp, 1);
        recordUndo(UndoTextsOf::SkinChosen);
        PrintStatusBarGeneral(Msg(MsgId::SkinSelected) + name + u'"');
        SetSkin(name);
        item->setChecked(true);
    });
}

void TForm1::itmNoSkinClick() {
    guarded("Form1::itmNoSkinClick", [&] {
        recordUndo(UndoTextsOf::SkinChosen);
        skinItems[0]->setChecked(true);
        Skins::apply(0, Skins::rim());
        PrintStatusBarGeneral(Msg(MsgId::SkinSelected) + Skins::caption(0) + u'"');
    });
}

void TForm1::SetSkin(const QString& caption) {
    Skins::apply(Skins::numberOfName(caption + QStringLiteral(" (internal)")), Skins::rim());
}

int TForm1::GetSkinNumber() const {
    return Skins::current();
}

// Checks the item without recording undo. setChecked does not emit triggered, so the click
// handlers are not entered from here. A number outside 1..Skins::Count becomes 0.
void TForm1::SetSkinNumber(int number) {
    guarded("Form1::SetSkinNumber", [&] {
        if (number < 1 || number > Skins::Count)
            number = 0;
        skinItems[number]->setChecked(true);
        PrintStatusBarGeneral(Tr(u"Выбрана шкурка ", u"Skin selection: ") + Skins::caption(number));
        Skins::apply(number, Skins::rim());
    });
}

void TForm1::itmExtraBorderClick(bool fromUser) {
    guarded("Form1::itmExtraBorderClick", [&] {
        // The state before the click: with the rim on, the undo text is RimOff, apply gets false
        // and the icon becomes the cross.
        const bool on = Skins::rim();
        if (fromUser) {
            const UndoTexts& texts = on ? UndoTextsOf::RimOff : UndoTextsOf::RimOn;
            recordUndo(texts);
            PrintStatusBarGeneral(undoText(texts.afterRedo));
        }
        Skins::apply(Skins::current(), !on);
        itmExtraBorder->setIcon(appIcon(on ? "cross" : "ok"));
    });
}
