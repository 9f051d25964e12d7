#pragma once
// Access keys (the underlined letters of Alt+letter) for menus whose captions come from the
// catalogue in either language: every item gets a letter of its own within its menu.

#include <QStringList>

class QMenu;
class QMenuBar;

// Captions with one access key each: a caption that already has one ("&1 …") keeps it, the
// others take the first free letter that starts a word, else the first free letter or digit
// anywhere. Letters compare case-blind; a caption with no free letter gets none. The texts
// are as they show: an "&" in them is doubled so that it shows as written.
QStringList withAccessKeys(const QStringList& texts, const QList<bool>& marked = {});

// A caption as it shows: a lone "&" marks the next letter and is not shown, "&&" shows "&".
QString shownCaption(const QString& caption);

// The letter an access key caption marks ("&Open" → 'o'), or a null char.
QChar accessKeyOf(const QString& caption);

// Gives the items of `menu` (and of its submenus) access keys, from their texts as they show.
void assignAccessKeys(QMenu* menu);
// The menu bar's titles, then every menu under them.
void assignAccessKeys(QMenuBar* bar);
