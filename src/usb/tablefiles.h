#pragma once
// The instrument's two kinds of tables as the editors and vrk12-tool show and keep them: the
// soil and object names (grid texts <-> 21-byte Windows-1251 entries, the "*.NamesVrk" file)
// and the Ku coefficients (grid texts <-> floats, the "*.CoefKuVrk" file). Plain functions over
// texts and bytes, so the windows and the tool share them and tests need no widgets.
//
// Both files are ini files in Windows-1251, as Windows machines write them; they are read in
// whatever encoding the ini reader recognises (UTF-16 with a BOM, UTF-8, else Windows-1251).

#include "archive.h"
#include "inifile.h"
#include "protocol.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace TableFiles {

// ---- Names ---------------------------------------------------------------------------------

constexpr int NameRows = 5;
constexpr int NameMaxBytes = NameEntrySize - 1; // 20: the entry keeps its terminating zero

// One grid of the names editor: rows of name numbers 5..9, column 0 Russian, 1 English.
using NameTexts = std::array<std::array<QString, 2>, NameRows>;

// Entries 2r and 2r+1 of a 210-byte table as the grid's row r.
NameTexts namesFromTable(const uint8_t* table);
// The grid into a 210-byte table: zeroed, then every text in Windows-1251, at most 20 bytes.
void namesToTable(const NameTexts& texts, uint8_t* table);
// A text as a 21-byte entry: Windows-1251, cut to 20 bytes, zero-padded.
QByteArray nameEntry(const QString& text);
// True when any of the texts is not empty.
bool anyName(const NameTexts& texts);
// The default names of numbers 5..9 (each with its leading blank).
NameTexts defaultSoilNames();
NameTexts defaultObjectNames();

// Whether a typed key may go into a name cell that holds `cellText`: once it has 20
// characters, only backspace and tab pass.
bool nameKeyAccepted(const QString& cellText, QChar key);

// The check of a names file: some key of some row section has a value.
bool namesFileAccepted(const IniFile& ini);
// Both tables from a names file: zeroed, then every value with one blank in front (the one
// the ini reading strips), at most 20 bytes of it. Missing keys give empty entries.
void namesFromFile(const IniFile& ini, uint8_t* soils, uint8_t* objects);
// The names file of both tables, as its bytes.
QByteArray namesFileBytes(const uint8_t* soils, const uint8_t* objects);

// ---- Ku coefficients -----------------------------------------------------------------------

constexpr int KuRows = 10;

// The grid's data columns: row n (soil number n), column 0 A0, 1 A1.
using KuTexts = std::array<std::array<QString, 2>, KuRows>;

// "1.2346e+01": four decimals, a signed two-digit (or longer) exponent, the given decimal
// separator; the same digits under every locale. Not-a-number and infinities show as "NAN",
// "INF" and "-INF", which do not parse back.
QString formatCoefficient(float value, const QString& decimalSeparator);
// A coefficient typed or loaded with the given separator ("1,5", "-2E3", "+0,25e-01");
// nothing for an empty text, another separator, a value beyond float range or anything else.
std::optional<float> parseCoefficient(const QString& text, const QString& decimalSeparator);

// The table as the grid shows it.
KuTexts kuToTexts(const KuEntry* table, const QString& decimalSeparator);
// The grid into the table: every text that parses replaces its coefficient, the others keep
// theirs; A2 becomes 0 in every entry.
void textsToKu(const KuTexts& texts, KuEntry* table, const QString& decimalSeparator);
// A0 = A1 = 0 in every row, as the grid shows it.
KuTexts defaultKuTexts(const QString& decimalSeparator);

// What a key typed into a data cell becomes: ',', '.' and the Cyrillic 'ю' the separator;
// backspace, tab, line feed, carriage return, '+', '-' and digits themselves; 'E', 'e', 'T',
// 't' and the Cyrillic 'Е', 'е', 'У', 'у' (the keys of E on the two layouts) "E"; anything
// else nothing (the key is dropped).
QString kuKeyText(QChar key, const QString& decimalSeparator);

// The check of a coefficient file: some "_A0", "_A1" or "_A2" key of rows 01..10 of section
// "CoefKu" has a value.
bool kuFileAccepted(const IniFile& ini);
// The "_A0" and "_A1" values of the file as texts; missing keys give empty texts.
KuTexts kuFromFile(const IniFile& ini);
// The coefficient file of the grid texts, as its bytes.
QByteArray kuFileBytes(const KuTexts& texts);

// ---- Files ---------------------------------------------------------------------------------

// Reads an ini file whole. False when it exists but cannot be read (error says why).
bool loadIni(const QString& path, IniFile& ini, QString* error = nullptr);
// Writes bytes under `path` all at once (temporary file and rename), so a failure leaves an
// existing file as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The save dialog's proposed name: "yymmdd.hhmm" + extension (".namesvrk", ".CoefKuVrk").
QString proposedFileName(const QDateTime& when, const QString& extension);
// A project file (".vrk12") or a ground file (".gndvrk") chosen in the save dialog: the dialog
// comes back with this name instead (extension replaced); empty when the name is fine.
QString renamedProjectChoice(const QString& path, const QString& extension);
// The name finally written: an extension of just "." becomes `extension`; any other one (none
// included) gets it appended, except `extension` itself in any case.
QString finalFileName(const QString& path, const QString& extension);

} // namespace TableFiles
