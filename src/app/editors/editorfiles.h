#pragma once
// What the two editors share: the starting folder of their dialogs, which they keep as the main
// window's "LastReadPath", and the question before closing with unwritten changes.

#include <QString>

#include <functional>

class WindowContext;

namespace EditorFiles {
// The folder of "LastReadPath", or the documents folder when it does not exist; ends with '/'.
QString startFolder(WindowContext& context);
// Keeps the folder of `path` as "LastReadPath".
void rememberFolder(WindowContext& context, const QString& path);
// Before an editor closes: with changes not yet written and the instrument connected, asks
// `question` (Yes writes them with `writeToDevice`, No drops them, Cancel or Escape keeps the
// window); then shows `closedText`. False when the window is to stay open, also when
// `writeToDevice` returns false (the write was refused or cancelled: nothing is lost).
bool closeQuestion(WindowContext& context, bool changed, const QString& question,
                   const QString& closedText, const std::function<bool()>& writeToDevice);

// Asks before something is written that is not quite what the window shows: Yes and Cancel,
// Escape being Cancel. True for Yes.
bool confirmWrite(const QString& text, bool warning);
} // namespace EditorFiles
