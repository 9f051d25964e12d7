#pragma once
// The instrument's two kinds of tables as the editors and vrk12-tool show and keep them: the
// soil and object names (grid texts <-> 21-byte Windows-1251 entries, the "*.NamesVrk" file)
// and the Ku coefficients (grid texts <-> floats, the "*.CoefKuVrk" file). Plain functions over
// texts and bytes, so the windows and the tool share them and tests need no widgets.
//
// Both files are ini files in Windows-1251, as Windows machines write them; they are read in
// whatever encoding the ini reader recognises (UTF-16 with a BOM, UTF-8, else Windows-1251).

#include "model/archive.h"
#include "platform/inifile.h"
#include "usb/protocol.h"

#include <QDateTime>
#include <QList>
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

// Whether the character has a place in Windows-1251, the instrument's code page.
bool hasWindows1251Form(QChar c);
// The characters of `text` that have none, each once, in their order.
QString charactersWithoutWindows1251Form(const QString& text);
// What an entry keeps of `text` when written: at most 20 bytes, '?' for every character
// without a Windows-1251 form, nothing from a zero character on.
QString nameAsKept(const QString& text);

// A name of a grid that the instrument or a file would not keep as shown.
struct NameChange {
    int row = 0;    // 0..4
    int column = 0; // 0 Russian, 1 English
    QString shown, kept;
    bool cut = false;      // longer than an entry holds
    bool replaced = false; // characters without a Windows-1251 form become '?'
};
// The names of a grid that change on writing, row by row.
QList<NameChange> nameChanges(const NameTexts& texts);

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
// A coefficient typed or loaded ("1,5", "1.5", "-2E3", "+0,25e-01"): a point and a comma are
// both taken as the decimal separator whatever the locale (a file written under another
// locale reads the same; the number format has no thousands separator to mistake one for),
// and so is the given separator. Nothing for an empty text, a value beyond float range, "inf",
// "nan" or anything else.
std::optional<float> parseCoefficient(const QString& text, const QString& decimalSeparator);

// The table as the grid shows it.
KuTexts kuToTexts(const KuEntry* table, const QString& decimalSeparator);
// The grid into the table: every text that parses replaces its coefficient, except a text
// that shows the coefficient as it is (with either separator), which keeps it unrounded; the
// others keep theirs too. A2 becomes 0 in every entry.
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

// A data cell of the grid: row 0..9 (soil number), column 0 A0, 1 A1.
struct KuCell {
    int row = 0;
    int column = 0;
    bool operator==(const KuCell&) const = default;
};
// The cells without a number (empty ones too), row by row: written, they would not say what
// the instrument is to hold.
QList<KuCell> kuCellsWithoutNumber(const KuTexts& texts, const QString& decimalSeparator);
// "3 A0": the cell as the grid numbers its rows.
QString kuCellName(const KuCell& cell);
// "CoefKu_03_A0": the cell's key in a coefficient file.
QString kuCellKey(const KuCell& cell);

// The Ku the instrument computes with a set at a given Evd (MPa): A0 + A1 Evd + A2 Evd^2 in
// single precision, as it does.
float kuAt(const KuEntry& entry, float evd);
// A set is plausible when its Ku stays within 0.80..1.10 all over Evd 20..200 MPa (sampled
// every 1 MPa); `lowest` and `highest` get the extremes seen (non-finite when one was).
constexpr float KuPlausibleLowest = 0.80f;
constexpr float KuPlausibleHighest = 1.10f;
constexpr int KuCheckedEvdFrom = 20;
constexpr int KuCheckedEvdTo = 200;
bool kuPlausible(const KuEntry& entry, float* lowest = nullptr, float* highest = nullptr);

// An entry whose bytes a write changes.
struct KuChange {
    int row = 0; // 0..9
    KuEntry before{}, after{};
};
QList<KuChange> kuChanges(const KuEntry* before, const KuEntry* after);
// A Ku as the editors show it: three decimals, "---" when not finite.
QString formatKuValue(float ku, const QString& decimalSeparator);
// "A0 1,0000e+00 -> 1,2000e+00; A1 ...; Ku at Evd 20/50/100/200 MPa: 0,950/... -> ...", in the
// program's language; A2 only when it changes.
QString describeKuChange(const KuChange& change, const QString& decimalSeparator);
// "Ku 0,520 ... 1,300 at Evd 20-200 MPa": the extremes of an implausible set.
QString describeKuRange(const KuEntry& entry, const QString& decimalSeparator);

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
