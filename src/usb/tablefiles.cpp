/*
 * Converts the instrument's name tables and Ku coefficients between raw bytes, the texts of
 * editing grids and ini files, and checks what a conversion would lose. Names pass through
 * nameEntry on their way into a table, whether typed or read from a file. Ku texts go through
 * parseCoefficient and come back through formatCoefficient, and textsToKu compares the two so that
 * an untouched cell keeps its full float. The ini readers fill their result whatever the file
 * holds, so namesFileAccepted or kuFileAccepted has to be asked first. Builders such as
 * namesFileBytes only return bytes; writeFileAtomically puts them on disk.
 */
#include "usb/tablefiles.h"

#include "i18n/messages.h"
#include "model/model.h"
#include "model/series.h"
#include "platform/cp1251.h"

#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace TableFiles {

namespace {

// First index is the table (soils, objects), second the language column; namesFromFile and
// namesFileBytes both rely on this order.
const char* const NameKeys[2][2] = {{"SoilRus", "SoilEng"}, {"ObjectRus", "ObjectEng"}};
const QString KuSection = QStringLiteral("CoefKu");

// Rows count from 0 in the code and from 1 in the file. Each name row has a section of its own,
// while all Ku rows share KuSection and carry the row in the key.
QString nameSection(int row) {
    return QStringLiteral("Name") + Model::formatTwoDigits(row + 1);
}

QString kuKey(int row, int coefficient) {
    return QStringLiteral("CoefKu_%1_A%2").arg(Model::formatTwoDigits(row + 1)).arg(coefficient);
}

// Windows' ini reading strips the blanks around a value, and ours keeps a value's edge blanks
// only by quoting it, which a Windows reader would not take apart the same way. The names'
// leading blank is put back on reading, so the file holds the value without it, as a Windows
// machine's reader sees it.
QString fileValue(const QString& text) {
    // Only blanks and tabs at the edges go, inner ones stay. A text of nothing but blanks ends
    // with begin == end and gives an empty value.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// The ini text in Windows-1251 when every character has a place there; otherwise in UTF-8,
// which the reader recognises, so that nothing typed is lost to a '?'.
QByteArray windows1251(const IniFile& ini) {
    const QString text = QString::fromUtf8(ini.toBytes());
    const QByteArray encoded = Cp1251::encode(text);
    // The round trip is compared over the whole text, so a single character without a place
    // switches the entire file to UTF-8; the two encodings never mix in one file.
    if (Cp1251::decode(encoded) == text)
        return encoded;
    return text.toUtf8();
}

// `entry` must have room for NameEntrySize bytes: nameEntry pads to exactly that length, so the
// copy overwrites everything an older, longer name left there.
void copyEntry(const QString& text, uint8_t* entry) {
    const QByteArray bytes = nameEntry(text);
    std::memcpy(entry, bytes.constData(), NameEntrySize);
}

// Each string must end in a zero, since fromUtf16 gets no length and reads up to it.
NameTexts fromPairs(const char16_t* const pairs[5][2]) {
    NameTexts t;
    for (int r = 0; r < NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            t[size_t(r)][size_t(c)] = QString::fromUtf16(pairs[r][c]);
    return t;
}

// ASCII digits only. QChar::isDigit would also take digits of other scripts, which from_chars
// cannot read.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits with at most one point, optional exponent with digits: the only texts taken
// for numbers (from_chars alone would also take "inf" and "nan").
bool plainNumber(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    // Digits may stand on either side of the point, so "5." and ".5" pass; a lone "." or "-", or
    // "e5", has none and fails here.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exponentDigits;
        // Refuses an exponent that was begun but not finished, such as "1e" or "1e+".
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over fails, which is how a second point is caught: "1.2.3" stops at the second
    // '.'.
    return i == n;
}

} // namespace

// ---- Names ---------------------------------------------------------------------------------

NameTexts namesFromTable(const uint8_t* table) {
    // Entries lie row by row with the two languages side by side: row 2, column 1 is entry 2 * 2 +
    // 1 = 5. namesToTable uses the same layout.
    NameTexts t;
    for (int r = 0; r < NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            t[size_t(r)][size_t(c)] =
                Cp1251::decodeField(table + (2 * r + c) * NameEntrySize, NameEntrySize);
    return t;
}

void namesToTable(const NameTexts& texts, uint8_t* table) {
    std::memset(table, 0, NameTableSize);
    for (int r = 0; r < NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            copyEntry(texts[size_t(r)][size_t(c)], table + (2 * r + c) * NameEntrySize);
}

QByteArray nameEntry(const QString& text) {
    // The limit is applied to encoded bytes, not to the characters of the text, because the table
    // counts bytes.
    QByteArray entry = Cp1251::encode(text).left(NameMaxBytes);
    // A zero inside the text would end the entry there anyway.
    if (const qsizetype zero = entry.indexOf('\0'); zero >= 0)
        entry.truncate(zero);
    entry.append(NameEntrySize - entry.size(), '\0');
    return entry;
}

// Only an empty text counts as no name; a single blank is already a name here.
bool anyName(const NameTexts& texts) {
    for (const auto& row : texts)
        for (const QString& text : row)
            if (!text.isEmpty())
                return true;
    return false;
}

NameTexts defaultSoilNames() {
    return fromPairs(Model::DefaultSoilNames);
}

NameTexts defaultObjectNames() {
    return fromPairs(Model::DefaultObjectNames);
}

// A full cell takes no more characters, but backspace and tab still pass, so that it can be
// shortened or left.
bool nameKeyAccepted(const QString& cellText, QChar key) {
    return cellText.size() < NameMaxBytes || key == u'\b' || key == u'\t';
}

bool hasWindows1251Form(QChar c) {
    // Half of a surrogate pair is no character by itself, so it is refused before the round trip.
    if (c.isSurrogate())
        return false;
    const QString one(c);
    return Cp1251::decode(Cp1251::encode(one)) == one;
}

// Lists each such character once, in order of first appearance, so that a message does not repeat
// it. A surrogate pair always belongs in the list, as Windows-1251 has nothing outside the basic
// plane.
QString charactersWithoutWindows1251Form(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is one character to the user, not two halves.
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            length = 2;
        const QString c = text.sliced(i, length);
        if ((length == 2 || !hasWindows1251Form(text[i])) && !out.contains(c))
            out += c;
        // Steps over the second half of a pair; the loop's own ++i does the rest.
        i += length - 1;
    }
    return out;
}

// Sends the text through the same nameEntry that fills the table, so the preview cannot differ
// from what is stored.
QString nameAsKept(const QString& text) {
    const QByteArray entry = nameEntry(text);
    return Cp1251::decodeField(reinterpret_cast<const unsigned char*>(entry.constData()),
                               NameEntrySize);
}

// Whether a cell is listed depends only on the kept text differing from the shown one. The two
// flags then explain why, and both can be set for the same cell.
QList<NameChange> nameChanges(const NameTexts& texts) {
    QList<NameChange> changes;
    for (int r = 0; r < NameRows; ++r)
        for (int c = 0; c < 2; ++c) {
            const QString& shown = texts[size_t(r)][size_t(c)];
            const QString kept = nameAsKept(shown);
            if (kept == shown)
                continue;
            NameChange change;
            change.row = r;
            change.column = c;
            change.shown = shown;
            change.kept = kept;
            change.replaced = !charactersWithoutWindows1251Form(shown).isEmpty();
            change.cut = Cp1251::encode(shown).size() > NameMaxBytes;
            changes.append(change);
        }
    return changes;
}

// One non-empty name under any of the keys is enough, so a partly filled file is accepted.
bool namesFileAccepted(const IniFile& ini) {
    for (int r = 0; r < NameRows; ++r)
        for (const auto& keys : NameKeys)
            for (const char* key : keys)
                if (!ini.readString(nameSection(r), QLatin1String(key)).isEmpty())
                    return true;
    return false;
}

// Both tables are overwritten completely, also where the file lacks a key. The blank put before
// every value uses one of the NameMaxBytes, so a file's name can keep one byte less than a typed
// one.
void namesFromFile(const IniFile& ini, uint8_t* soils, uint8_t* objects) {
    uint8_t* tables[2] = {soils, objects};
    for (int t = 0; t < 2; ++t) {
        std::memset(tables[t], 0, NameTableSize);
        for (int r = 0; r < NameRows; ++r)
            for (int c = 0; c < 2; ++c)
                copyEntry(u' ' + ini.readString(nameSection(r), QLatin1String(NameKeys[t][c])),
                          tables[t] + (2 * r + c) * NameEntrySize);
    }
}

// Edge blanks are dropped because namesFromFile adds the leading one again: " Clay" is written as
// "Clay" and read back as " Clay". A name stored without that blank therefore has one after a save
// and a load.
QByteArray namesFileBytes(const uint8_t* soils, const uint8_t* objects) {
    const NameTexts texts[2] = {namesFromTable(soils), namesFromTable(objects)};
    IniFile ini;
    for (int r = 0; r < NameRows; ++r)
        for (int t = 0; t < 2; ++t)
            for (int c = 0; c < 2; ++c)
                ini.writeString(nameSection(r), QLatin1String(NameKeys[t][c]),
                                fileValue(texts[t][size_t(r)][size_t(c)]));
    return windows1251(ini);
}

// ---- Ku coefficients -----------------------------------------------------------------------

QString formatCoefficient(float value, const QString& decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Many more digits than shown, rounded half away from zero on the decimal text, as a
    // user rounds; to_chars writes the same text whatever locale the C library has.
    constexpr int Shown = 4;
    // The longest text is 26 characters: one digit, the point, 20 decimals and an exponent such as
    // "e-45". One byte is held back from to_chars for the zero that strchr and atoi need.
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(double(value)),
                                            std::chars_format::scientific, Shown + 16);
    if (error != std::errc())
        return QStringLiteral("NAN");
    *end = '\0';
    const char* e = std::strchr(buf, 'e');
    if (!e || buf[1] != '.')
        return QStringLiteral("NAN");
    // Gathers the five shown digits without the point, so that a carry can run through them as
    // through one number.
    std::string digits(1, buf[0]);
    digits.append(buf + 2, size_t(Shown));
    int exponent = std::atoi(e + 1);
    // Looks at the first digit not shown. For 9.99996 the digits are "99999" and the next is 6, so
    // every 9 turns to 0, a 1 goes in front, the last 0 is dropped and the exponent rises to 1:
    // "1.0000e+01".
    if (buf[2 + Shown] >= '5') {
        int i = int(digits.size()) - 1;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i)
            digits[size_t(i)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero)
        exponent = 0;
    QString out;
    // The sign was taken off by fabs before formatting and returns here; a negative zero is shown
    // without one.
    if (value < 0 && !zero)
        out += u'-';
    out += QChar(digits[0]);
    out += decimalSeparator;
    out += QString::fromLatin1(digits.data() + 1, Shown);
    out += u'e';
    out += exponent < 0 ? u'-' : u'+';
    out += Model::formatTwoDigits(std::abs(exponent));
    return out;
}

std::optional<float> parseCoefficient(const QString& text, const QString& decimalSeparator) {
    QString s = fileValue(text);
    if (s.isEmpty())
        return std::nullopt;
    // The caller's separator, a comma and a point all end up as a point, so "1,5" gives 1.5.
    // Grouped digits such as "1.234,5" become "1.234.5" and are refused.
    if (!decimalSeparator.isEmpty())
        s.replace(decimalSeparator, QStringLiteral("."));
    s.replace(u',', u'.');
    // Only one separator passes this.
    if (!plainNumber(s))
        return std::nullopt;
    // from_chars accepts a leading minus but no plus.
    if (s.front() == u'+')
        s.remove(0, 1);
    const QByteArray latin = s.toLatin1();
    double value = 0;
    const auto [ptr, error] =
        std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (error != std::errc() || ptr != latin.constData() + latin.size())
        return std::nullopt;
    // Checked while still a double: 1e39 fits there but is beyond the largest float, and
    // converting it would be undefined.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(value);
}

// A2 has no text of its own; the grid shows A0 and A1 only.
KuTexts kuToTexts(const KuEntry* table, const QString& decimalSeparator) {
    KuTexts t;
    for (int r = 0; r < KuRows; ++r) {
        t[size_t(r)][0] = formatCoefficient(table[r].A0, decimalSeparator);
        t[size_t(r)][1] = formatCoefficient(table[r].A1, decimalSeparator);
    }
    return t;
}

namespace {

// The text with a point for its separator, whichever it had.
QString withPoint(const QString& text, const QString& decimalSeparator) {
    QString s = fileValue(text);
    if (!decimalSeparator.isEmpty())
        s.replace(decimalSeparator, QStringLiteral("."));
    return s.replace(u',', u'.');
}

// A text replaces the coefficient unless it is just how the coefficient is shown: four
// decimals are less than a float holds, and what nobody changed is written back unrounded.
void takeText(const QString& text, float& coefficient, const QString& decimalSeparator) {
    const auto value = parseCoefficient(text, decimalSeparator);
    if (!value)
        return;
    // A coefficient of 1.23456 is shown as "1.2346e+00"; finding that same text, the float stays
    // 1.23456. Typing "1.2346" is a different text and does replace it.
    if (withPoint(text, decimalSeparator) == formatCoefficient(coefficient, QStringLiteral(".")))
        return;
    coefficient = *value;
}

} // namespace

// `table` must already hold the current coefficients: a cell whose text is no number, or is
// unchanged, leaves its coefficient as it was. A2 is set to zero in every row regardless.
void textsToKu(const KuTexts& texts, KuEntry* table, const QString& decimalSeparator) {
    for (int r = 0; r < KuRows; ++r) {
        takeText(texts[size_t(r)][0], table[r].A0, decimalSeparator);
        takeText(texts[size_t(r)][1], table[r].A1, decimalSeparator);
        table[r].A2 = 0;
    }
}

KuTexts defaultKuTexts(const QString& decimalSeparator) {
    KuTexts t;
    for (auto& row : t)
        row = {formatCoefficient(0, decimalSeparator), formatCoefficient(0, decimalSeparator)};
    return t;
}

// Returns the text to insert for a key, empty when the key is not allowed. The Cyrillic letters
// are those sharing a key with '.', E and T on a Russian keyboard, and Cyrillic Е also looks like
// the Latin one, so the layout need not be switched.
QString kuKeyText(QChar key, const QString& decimalSeparator) {
    switch (key.unicode()) {
    case u',':
    case u'.':
    case u'ю':
        return decimalSeparator;
    case u'\b':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'+':
    case u'-':
        return QString(key);
    case u'E':
    case u'e':
    case u'T':
    case u't':
    case u'Е':
    case u'е':
    case u'У':
    case u'у':
        return QStringLiteral("E");
    default:
        return isDigit(key) ? QString(key) : QString();
    }
}

// A2 counts as a sign of a Ku file too, although kuFromFile takes only A0 and A1 from it.
bool kuFileAccepted(const IniFile& ini) {
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 3; ++c)
            if (!ini.readString(KuSection, kuKey(r, c)).isEmpty())
                return true;
    return false;
}

// The texts are handed over unparsed, with whatever separator the file has; parseCoefficient
// accepts both a point and a comma later.
KuTexts kuFromFile(const IniFile& ini) {
    KuTexts t;
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            t[size_t(r)][size_t(c)] = ini.readString(KuSection, kuKey(r, c));
    return t;
}

// Writes the texts as they stand in the cells, not the floats, so neither rounding nor a change of
// separator happens here.
QByteArray kuFileBytes(const KuTexts& texts) {
    IniFile ini;
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            ini.writeString(KuSection, kuKey(r, c), fileValue(texts[size_t(r)][size_t(c)]));
    return windows1251(ini);
}

// Empty cells are listed as well. The test is the same parseCoefficient that takeText uses, so
// these are exactly the cells where textsToKu would keep the old coefficient.
QList<KuCell> kuCellsWithoutNumber(const KuTexts& texts, const QString& decimalSeparator) {
    QList<KuCell> cells;
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            if (!parseCoefficient(texts[size_t(r)][size_t(c)], decimalSeparator))
                cells.append({r, c});
    return cells;
}

// Row number as the user counts it: row 0, column 1 is "1 A1".
QString kuCellName(const KuCell& cell) {
    return QStringLiteral("%1 A%2").arg(cell.row + 1).arg(cell.column);
}

QString kuCellKey(const KuCell& cell) {
    return kuKey(cell.row, cell.column);
}

float kuAt(const KuEntry& entry, float evd) {
    const float c[3] = {entry.A0, entry.A1, entry.A2};
    return PolinomF(2, c, evd);
}

// Evaluates Ku at every whole Evd from KuCheckedEvdFrom to KuCheckedEvdTo, both included, instead
// of judging the coefficients themselves. Either output pointer may be null.
bool kuPlausible(const KuEntry& entry, float* lowest, float* highest) {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    bool finite = true;
    for (int evd = KuCheckedEvdFrom; evd <= KuCheckedEvdTo; ++evd) {
        const float ku = kuAt(entry, float(evd));
        if (!std::isfinite(ku)) {
            finite = false;
            // Both limits take the bad value, so a caller sees the failure in whichever it looks
            // at, and no half-finished range is reported.
            low = high = ku;
            break;
        }
        low = std::min(low, ku);
        high = std::max(high, ku);
    }
    if (lowest)
        *lowest = low;
    if (highest)
        *highest = high;
    return finite && low >= KuPlausibleLowest && high <= KuPlausibleHighest;
}

QString formatKuValue(float ku, const QString& decimalSeparator) {
    if (!std::isfinite(ku))
        return QStringLiteral("---");
    return QString::number(double(ku), 'f', 3).replace(u'.', decimalSeparator);
}

// Compares bytes, not values: a change from 0 to -0 is reported, while a NaN that stayed the same
// is not, though == would call it different.
QList<KuChange> kuChanges(const KuEntry* before, const KuEntry* after) {
    QList<KuChange> changes;
    for (int r = 0; r < KuRows; ++r)
        if (std::memcmp(&before[r], &after[r], sizeof(KuEntry)) != 0)
            changes.append({r, before[r], after[r]});
    return changes;
}

namespace {

// Used for the heading and for both value series in describeKuChange, which keeps each Ku under
// its own Evd.
const int ShownEvd[] = {20, 50, 100, 200};

QString kuSeries(const KuEntry& entry, const QString& decimalSeparator) {
    QStringList values;
    for (const int evd : ShownEvd)
        values << formatKuValue(kuAt(entry, float(evd)), decimalSeparator);
    return values.join(u'/');
}

} // namespace

QString describeKuChange(const KuChange& change, const QString& decimalSeparator) {
    const QString arrow = QStringLiteral(" -> ");
    QStringList parts;
    const float before[3] = {change.before.A0, change.before.A1, change.before.A2};
    const float after[3] = {change.after.A0, change.after.A1, change.after.A2};
    for (int i = 0; i < 3; ++i) {
        const float was = before[i];
        const float becomes = after[i];
        // A0 and A1 are always described, changed or not; A2 appears only when its bits differ,
        // since the user has no cell for it.
        if (i == 2 && std::memcmp(&was, &becomes, sizeof was) == 0)
            continue;
        parts << QStringLiteral("A%1 ").arg(i) + formatCoefficient(was, decimalSeparator) + arrow +
                     formatCoefficient(becomes, decimalSeparator);
    }
    QStringList evds;
    for (const int evd : ShownEvd)
        evds << QString::number(evd);
    parts << Tr(u"Kу при Evd ", u"Ku at Evd ") + evds.join(u'/') + Tr(u" МПа: ", u" MPa: ") +
                 kuSeries(change.before, decimalSeparator) + arrow +
                 kuSeries(change.after, decimalSeparator);
    return parts.join(QStringLiteral("; "));
}

QString describeKuRange(const KuEntry& entry, const QString& decimalSeparator) {
    float lowest = 0, highest = 0;
    // The verdict is not needed here, only the two limits. They are not finite when the polynomial
    // broke down somewhere in the range, and words then replace the numbers.
    kuPlausible(entry, &lowest, &highest);
    const QString span = std::isfinite(lowest) && std::isfinite(highest)
                             ? formatKuValue(lowest, decimalSeparator) + QStringLiteral(" ... ") +
                                   formatKuValue(highest, decimalSeparator)
                             : Tr(u"бесконечен или не число", u"infinite or not a number");
    return Tr(u"Kу ", u"Ku ") + span +
           Tr(u" при Evd %1-%2 МПа", u" at Evd %1-%2 MPa")
               .arg(KuCheckedEvdFrom)
               .arg(KuCheckedEvdTo);
}

// ---- Files ---------------------------------------------------------------------------------

bool loadIni(const QString& path, IniFile& ini, QString* error) {
    ini.setFileName(path);
    if (ini.load())
        return true;
    if (error)
        *error = QFileInfo(path).isFile() ? QStringLiteral("cannot read the file")
                                          : QStringLiteral("not a file");
    return false;
}

// QSaveFile writes to a temporary file and puts it in place of `path` only in commit, so every
// earlier return leaves an existing file as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write counts as a failure too; committing it would replace a good file with a
    // truncated one.
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// The extension as Windows takes it: from the last '.' of the file's own name on, "" without.
qsizetype extensionStart(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    // A dot in a folder name does not count: "a.b/c" has its last dot before the slash and gives
    // the path's length, meaning no extension. With neither dot nor slash both are -1, with the
    // same result.
    return dot > slash ? dot : path.size();
}

} // namespace

// The name itself contains a dot, which is why finalFileName appends to an unknown extension
// instead of replacing it: the "hhmm" part would otherwise be lost.
QString proposedFileName(const QDateTime& when, const QString& extension) {
    return when.toString(QStringLiteral("yyMMdd.hhmm")) + extension;
}

// An empty result means the path is not one of the two project kinds and needs no renaming. The
// comparison is case-sensitive.
QString renamedProjectChoice(const QString& path, const QString& extension) {
    const qsizetype start = extensionStart(path);
    const QStringView ext = QStringView(path).sliced(start);
    if (ext == u".vrk12" || ext == u".gndvrk")
        return path.first(start) + extension;
    return QString();
}

// `extension` includes its dot. With ".ini", "set." becomes "set.ini", "set.INI" stays as typed,
// and "set.txt" becomes "set.txt.ini".
QString finalFileName(const QString& path, const QString& extension) {
    const qsizetype start = extensionStart(path);
    const QStringView ext = QStringView(path).sliced(start);
    if (ext == u".")
        return path.first(start) + extension;
    if (ext.compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + extension;
}

} // namespace TableFiles
