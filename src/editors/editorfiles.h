#pragma once
// What the two editors share about files: the starting folder of their dialogs, which they
// keep as the main window's "LastReadPath".

#include <QString>

class TForm1;

namespace EditorFiles {
// The folder of "LastReadPath", or the documents folder when it does not exist; ends with '/'.
QString startFolder(TForm1* form);
// Keeps the folder of `path` as "LastReadPath".
void rememberFolder(TForm1* form, const QString& path);
} // namespace EditorFiles
