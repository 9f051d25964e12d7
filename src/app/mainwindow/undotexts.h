/*
 * Supplies the fixed wording of the undo and redo steps as compile-time tables, and the one
 * function that turns an entry into a QString. Each table is a 4 by 2 grid of UTF-16 literals: the
 * row is the moment the text is for, the column the language. A caller picks a row and hands it to
 * undoText, which picks the column from the global LanguageFlag at that moment. Both indexes go by
 * position alone, so swapped rows or languages still compile and simply show the wrong text.
 */
#pragma once
// The four texts of every undoable action, Russian first: the status after undo, the status
// after redo, the hint of Undo while the action is the newest step, the hint of Redo while it
// is the next one.

#include "app/mainwindow/formmain.h"
#include "i18n/messages.h"

// One of an action's texts in the current language.
inline QString undoText(const char16_t* const pair[2]) {
    // Any flag value other than LangEnglish falls back to column 0, Russian. The literal is read
    // up to its terminating zero and copied, so a string fetched earlier keeps its old language
    // after a switch and has to be fetched again.
    return QString::fromUtf16(pair[LanguageFlag == LangEnglish ? 1 : 0]);
}

namespace UndoTextsOf {

// The status rows name the state the graph ends up in, not the action: undoing "on" reports
// "disabled", redoing it reports "enabled".
inline constexpr TForm1::UndoTexts DisplacementChartOn = {
    {u"Выключен вывод графика перемещения", u"The output of the displacement graph disabled"},
    {u"Включен вывод графика перемещения", u"The output of the displacement graph enabled"},
    {u"Отмена включения вывода графика перемещения", u"Undo output of the displacement graph"},
    {u"Возврат включения вывода графика перемещения", u"Redo output of the displacement graph"}};

// Mirror of DisplacementChartOn: the two status rows trade places, while the hints have wording of
// their own. A changed status text has to be changed in both tables to stay the same.
inline constexpr TForm1::UndoTexts DisplacementChartOff = {
    {u"Включен вывод графика перемещения", u"The output of the displacement graph enabled"},
    {u"Выключен вывод графика перемещения", u"The output of the displacement graph disabled"},
    {u"Отмена отключения вывода графика перемещения",
     u"Undo disabling of displaying the displacement graph"},
    {u"Возврат отключения вывода графика перемещения",
     u"Redo disabling of displaying the displacement graph"}};

// Same pattern as the displacement pair. In English, row 0 gives "The output of the force graph
// disabled" and row 1 the "enabled" text.
inline constexpr TForm1::UndoTexts ForceChartOn = {
    {u"Выключен вывод графика силы", u"The output of the force graph disabled"},
    {u"Включен вывод графика силы", u"The output of the force graph enabled"},
    {u"Отмена включения вывода графика силы", u"Undo output of the force graph"},
    {u"Возврат включения вывода графика силы", u"Redo output of the force graph"}};

// Undoing this step turns the graph on again, hence "enabled" in row 0.
inline constexpr TForm1::UndoTexts ForceChartOff = {
    {u"Включен вывод графика силы", u"The output of the force graph enabled"},
    {u"Выключен вывод графика силы", u"The output of the force graph disabled"},
    {u"Отмена отключения вывода графика силы", u"Undo disabling of displaying the force graph"},
    {u"Возврат отключения вывода графика силы", u"Redo disabling of displaying the force graph"}};

// From here the statuses say that the action was canceled or restored, so they need no mirrored
// partner.
inline constexpr TForm1::UndoTexts ProjectOpened = {
    {u"Открытие файла проекта отменено", u"Project file opening canceled"},
    {u"Открытие файла проекта восстановлено", u"Project file opening has been restored"},
    {u"Отмена открытия файла проекта", u"Undo project file opening"},
    {u"Восстановление открытия файла проекта", u"Redo project file opening"}};

// Undoing a closure is reported as the closure canceled, not as a project opened, which keeps it
// distinct from redoing ProjectOpened.
inline constexpr TForm1::UndoTexts ProjectClosed = {
    {u"Закрытие проекта отменено", u"The closure of the project has been canceled"},
    {u"Закрытие проекта восстановлено", u"The closure of the project has been restored"},
    {u"Отмена закрытия проекта", u"Undo the closure of the project"},
    {u"Восстановление закрытия проекта", u"Redo the closure of the project"}};

inline constexpr TForm1::UndoTexts ArchiveRead = {
    {u"Чтение из прибора отменено", u"Reading from the device revoked"},
    {u"Чтение из прибора восстановлено", u"Reading from the device restored"},
    {u"Отмена чтения из прибора", u"Undo reading from the device"},
    {u"Восстановление чтения из прибора", u"Redo read from the device"}};

// The step itself changes the language, so the moment of the lookup matters: after a change from
// Russian to English is undone, undoText gives Russian once the flag is back, but English if
// called before that.
inline constexpr TForm1::UndoTexts LanguageChosen = {
    {u"Изменение языка отменено", u"The language change has been canceled"},
    {u"Изменение языка восстановлено", u"The language change has been restored"},
    {u"Отмена изменения языка", u"Undo the language change"},
    {u"Восстановление изменения языка", u"Redo the language change"}};

// Two blanks in the English redo status, as the program has always shown it.
inline constexpr TForm1::UndoTexts SkinChosen = {
    {u"Выбор шкурки отменен", u"The skin selection has been canceled"},
    {u"Выбор шкурки восстановлен", u"The skin selection  has been restored"},
    {u"Отмена выбора шкурки", u"Undo the skin selection"},
    {u"Восстановление выбора шкурки", u"Redo the skin selection"}};

// Worded by resulting state again, like the graph tables: row 0 says the rim is off.
inline constexpr TForm1::UndoTexts RimOn = {
    {u"Выключен ободок вокруг окна", u"The rim around the window is turned off"},
    {u"Включен ободок вокруг окна", u"The rim around the window is turned on"},
    {u"Отмена включения ободка вокруг окна", u"Undo the inclusion of the rim around the window"},
    {u"Восстановление включения ободка вокруг окна",
     u"Redo the inclusion of the rim around the window"}};

// Shares its status texts with RimOn in opposite order.
inline constexpr TForm1::UndoTexts RimOff = {
    {u"Включен ободок вокруг окна", u"The rim around the window is turned on"},
    {u"Выключен ободок вокруг окна", u"The rim around the window is turned off"},
    {u"Отмена выключения ободка вокруг окна",
     u"Canceling the shutdown of the rim around the window"},
    {u"Восстановление выключения ободка вокруг окна",
     u"Redo turning off the rim around the window"}};

// Undoing this leaves the drop in the calculation, as redoing DropIncluded does, yet the two
// statuses differ because each names its own action.
inline constexpr TForm1::UndoTexts DropExcluded = {
    {u"Исключение сброса из расчета отменено", u"Leaving the drop out has been canceled"},
    {u"Исключение сброса из расчета восстановлено", u"Leaving the drop out has been restored"},
    {u"Отмена исключения сброса из расчета", u"Undo leaving the drop out"},
    {u"Восстановление исключения сброса из расчета", u"Redo leaving the drop out"}};

inline constexpr TForm1::UndoTexts DropIncluded = {
    {u"Возврат сброса в расчет отменен", u"Taking the drop back in has been canceled"},
    {u"Возврат сброса в расчет восстановлен", u"Taking the drop back in has been restored"},
    {u"Отмена возврата сброса в расчет", u"Undo taking the drop back in"},
    {u"Восстановление возврата сброса в расчет", u"Redo taking the drop back in"}};

// The wording is plural and has no placeholder, so it stays the same whatever the number of series
// deleted.
inline constexpr TForm1::UndoTexts SeriesDeleted = {
    {u"Удаление серий отменено", u"Deleting the series has been canceled"},
    {u"Удаление серий восстановлено", u"Deleting the series has been restored"},
    {u"Отмена удаления серий", u"Undo deleting the series"},
    {u"Восстановление удаления серий", u"Redo deleting the series"}};

// One table serves every change of the requirements, since the texts name neither the old nor the
// new values.
inline constexpr TForm1::UndoTexts RequirementsChanged = {
    {u"Изменение требований приёмки отменено",
     u"The change of the acceptance requirements has been canceled"},
    {u"Изменение требований приёмки восстановлено",
     u"The change of the acceptance requirements has been restored"},
    {u"Отмена изменения требований приёмки", u"Undo the change of the acceptance requirements"},
    {u"Восстановление изменения требований приёмки",
     u"Redo the change of the acceptance requirements"}};

} // namespace UndoTextsOf
