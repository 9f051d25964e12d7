// Switching between Russian and English.

#include "app/mainwindow/formmain.h"

#include "app/common/accesskeys.h"
#include "app/common/dialogs.h"
#include "app/common/icons.h"
#include "app/help/helpwindow.h"
#include "app/mainwindow/formstatus.h"
#include "app/mainwindow/resultgrids.h"
#include "app/mainwindow/undotexts.h"
#include "i18n/messages.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTranslator>

namespace {
// Qt's own dialogs (file dialogs, print preview) speak the language through a translation
// file kept beside the program; a missing file leaves them as they are.
void loadDialogTranslation(const QString& path) {
    static QTranslator* current = nullptr;
    if (!QFileInfo::exists(path))
        return;
    auto* next = new QTranslator(qApp);
    if (!next->load(path)) {
        delete next;
        return;
    }
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    current = next;
    QCoreApplication::installTranslator(current);
}

// A catalogue text as a menu or button caption: "&" doubled, so that it shows as written.
QString asCaption(const QString& text) {
    QString caption = text;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}
} // namespace

void TForm1::ALangRusExecute(bool fromUser) {
    guarded("Form1::ALangRusExecute", [&] {
        if (fromUser) {
            recordUndo(UndoTextsOf::LanguageChosen);
            PrintStatusBarGeneral(QStringLiteral("Выбран русский язык"));
        }
        setLanguage(LangRussian, fromUser);
    });
}

void TForm1::ALangEngExecute(bool fromUser) {
    guarded("Form1::ALangEngExecute", [&] {
        if (fromUser) {
            recordUndo(UndoTextsOf::LanguageChosen);
            PrintStatusBarGeneral(QStringLiteral("English is selected"));
        }
        setLanguage(LangEnglish, fromUser);
    });
}

void TForm1::setLanguage(int language, bool) {
    const bool english = language == LangEnglish;
    LanguageFlag = english ? LangEnglish : LangRussian;
    itmLanguage->setIcon(appIcon(english ? "flag-eng" : "flag-rus"));
    Settings.writeString(QStringLiteral("Config"), QStringLiteral("LangId"),
                         english ? QStringLiteral("Eng") : QStringLiteral("Rus"));
    MenuFill();
    TableHeadersFill();
    // The tables' names of soils and objects and the letters of the coordinates are in the
    // language too: the rows are made again, the selection and the scrolling kept.
    if (archive().SeriesCount != 0) {
        if (TimerWriteComment.isActive())
            TimerWriteCommentTimer();
        const QRect selection = StringGrid1->selectionGridRect();
        const int scrolled = StringGrid1->verticalScrollBar()->value();
        DataTable1Fill(false);
        StringGrid1->setSelectionGridRect(selection);
        StringGrid1->verticalScrollBar()->setValue(scrolled);
        StringGrid1Click();
    }
    loadDialogTranslation(ProgramFolder + (english ? QStringLiteral("Language/English.frc")
                                                   : QStringLiteral("Language/Russian.frc")));
    // An open guide follows the language.
    if (HelpWindow* help = HelpWindow::instance(); help && help->isVisible())
        HelpWindow::showPage(HelpFolder, english, help->currentPage(), this, &Settings);
    // Every other open window takes its captions from the catalogue again.
    QEvent change(QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window != frmStatusWindow)
            QCoreApplication::sendEvent(window, &change);
}

void TForm1::MenuFill() {
    guarded("Form1::MenuFill", [&] {
        // Menus and buttons take "&" for the mark of an Alt key and hide it; hints show text
        // as it is.
        auto caption = [](QAction* a, const QString& text, bool hint = false) {
            a->setText(asCaption(text));
            if (hint) {
                a->setToolTip(text);
                a->setStatusTip(text);
            }
        };
        auto title = [](QMenu* menu, const QString& text) { menu->setTitle(asCaption(text)); };
        title(itmFile, Msg(MsgId::MenuFile));
        caption(AOpen, Msg(MsgId::ActionOpen), true);
        caption(ASave, Msg(MsgId::ActionSave), true);
        caption(ASaveAs, Msg(MsgId::ActionSaveAs));
        caption(AClose, Tr(u"Закрыть", u"Close"), true);
        caption(APrint, Msg(MsgId::ActionPrintReport), true);
        caption(APrintProtocol, Msg(MsgId::ActionPrintProtocol), true);
        caption(AExportPoints, Tr(u"Экспорт точек измерений…", u"Export measuring points…"), true);
        caption(ALibrary, Tr(u"Библиотека…", u"Library…"), true);
        caption(AAcceptanceSummary, Tr(u"Сводка приёмки…", u"Acceptance summary…"), true);
        caption(AExit, Msg(MsgId::ActionExit));
        title(itmEdit, Msg(MsgId::MenuEdit));
        caption(AUndo, Tr(u"Отменить", u"Undo"), true);
        caption(ARedo, Tr(u"Вернуть", u"Redo"), true);
        caption(ACopyTable1, Msg(MsgId::ActionCopyTable1));
        caption(ACopyBlockTable1, Msg(MsgId::ActionCopySelection));
        caption(ACopyTable2, Msg(MsgId::ActionCopyTable2));
        caption(ACopyGraph, Msg(MsgId::ActionCopyChart));
        caption(ACopyGraphDataS, Msg(MsgId::ActionCopyDisplacementData));
        caption(ACopyGraphDataF, Msg(MsgId::ActionCopyForceData));
        caption(ADeleteResults, Msg(MsgId::ActionDeleteResults));
        caption(AAcceptance, Tr(u"Требования приёмки…", u"Acceptance requirements…"), true);
        caption(ALotStatistics, Tr(u"Статистика партий…", u"Lot statistics…"), true);
        title(itmCmd, Msg(MsgId::MenuInstrument));
        caption(AGaugeRead, Msg(MsgId::ActionReadArchive), true);
        caption(AScreenshot, Msg(MsgId::ActionScreenshot), true);
        caption(AObjects, Msg(MsgId::ActionEditNames));
        caption(ACoefKu, Msg(MsgId::ActionEditKu));
        caption(ARdFromEEPROM, Msg(MsgId::ActionReadMemory));
        title(itmParam, Msg(MsgId::MenuParameters));
        title(itmLanguage, Msg(MsgId::MenuLanguage));
        title(itmSkin, Msg(MsgId::MenuSkin));
        caption(itmExtraBorder, Msg(MsgId::ActionWindowBorder));
        caption(itmDebugModeOnOff, Msg(MsgId::ActionDebugMode));
        title(itmHelp, Msg(MsgId::MenuHelp));
        caption(AHelp, Msg(MsgId::ActionHelp), true);
        caption(AAbout, Msg(MsgId::ActionAbout));
        updateUndoHints();
        fillRecentMenu();
        // Alt+letter for every title and item, in the language now shown.
        assignAccessKeys(menuBar());
        NewApplicationTitle();
        if (frmStatusWindow)
            frmStatusWindow->retranslate();
        if (archive().RecordCount != 0)
            DataTable2Fill(CommentEngine.CurrentSeries);
    });
}
