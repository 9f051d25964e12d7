#include "tablefiles.h"

#include "cp1251.h"
#include "model.h"

#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace TableFiles {

namespace {

const char* const NameKeys[2][2] = {{"SoilRus", "SoilEng"}, {"ObjectRus", "ObjectEng"}};
const QString KuSection = QStringLiteral("CoefKu");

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
    if (Cp1251::decode(encoded) == text)
        return encoded;
    return text.toUtf8();
}

void copyEntry(const QString& text, uint8_t* entry) {
    const QByteArray bytes = nameEntry(text);
    std::memcpy(entry, bytes.constData(), NameEntrySize);
}

NameTexts fromPairs(const char16_t* const pairs[5][2]) {
    NameTexts t;
    for (int r = 0; r < NameRows; ++r)
        for (int c = 0; c < 2; ++c)
            t[size_t(r)][size_t(c)] = QString::fromUtf16(pairs[r][c]);
    return t;
}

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
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

// ---- Names ---------------------------------------------------------------------------------

NameTexts namesFromTable(const uint8_t* table) {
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
    QByteArray entry = Cp1251::encode(text).left(NameMaxBytes);
    // A zero inside the text would end the entry there anyway.
    if (const qsizetype zero = entry.indexOf('\0'); zero >= 0)
        entry.truncate(zero);
    entry.append(NameEntrySize - entry.size(), '\0');
    return entry;
}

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

bool nameKeyAccepted(const QString& cellText, QChar key) {
    return cellText.size() < NameMaxBytes || key == u'\b' || key == u'\t';
}

bool namesFileAccepted(const IniFile& ini) {
    for (int r = 0; r < NameRows; ++r)
        for (const auto& keys : NameKeys)
            for (const char* key : keys)
                if (!ini.readString(nameSection(r), QLatin1String(key)).isEmpty())
                    return true;
    return false;
}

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
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(double(value)),
                                            std::chars_format::scientific, Shown + 16);
    if (error != std::errc())
        return QStringLiteral("NAN");
    *end = '\0';
    const char* e = std::strchr(buf, 'e');
    if (!e || buf[1] != '.')
        return QStringLiteral("NAN");
    std::string digits(1, buf[0]);
    digits.append(buf + 2, size_t(Shown));
    int exponent = std::atoi(e + 1);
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
    if (s.isEmpty() || decimalSeparator.isEmpty())
        return std::nullopt;
    if (decimalSeparator != u"." && s.contains(u'.'))
        return std::nullopt;
    s.replace(decimalSeparator, QStringLiteral("."));
    if (!plainNumber(s))
        return std::nullopt;
    if (s.front() == u'+')
        s.remove(0, 1);
    const QByteArray latin = s.toLatin1();
    double value = 0;
    const auto [ptr, error] =
        std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (error != std::errc() || ptr != latin.constData() + latin.size())
        return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(value);
}

KuTexts kuToTexts(const KuEntry* table, const QString& decimalSeparator) {
    KuTexts t;
    for (int r = 0; r < KuRows; ++r) {
        t[size_t(r)][0] = formatCoefficient(table[r].A0, decimalSeparator);
        t[size_t(r)][1] = formatCoefficient(table[r].A1, decimalSeparator);
    }
    return t;
}

void textsToKu(const KuTexts& texts, KuEntry* table, const QString& decimalSeparator) {
    for (int r = 0; r < KuRows; ++r) {
        if (const auto a0 = parseCoefficient(texts[size_t(r)][0], decimalSeparator))
            table[r].A0 = *a0;
        if (const auto a1 = parseCoefficient(texts[size_t(r)][1], decimalSeparator))
            table[r].A1 = *a1;
        table[r].A2 = 0;
    }
}

KuTexts defaultKuTexts(const QString& decimalSeparator) {
    KuTexts t;
    for (auto& row : t)
        row = {formatCoefficient(0, decimalSeparator), formatCoefficient(0, decimalSeparator)};
    return t;
}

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

bool kuFileAccepted(const IniFile& ini) {
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 3; ++c)
            if (!ini.readString(KuSection, kuKey(r, c)).isEmpty())
                return true;
    return false;
}

KuTexts kuFromFile(const IniFile& ini) {
    KuTexts t;
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            t[size_t(r)][size_t(c)] = ini.readString(KuSection, kuKey(r, c));
    return t;
}

QByteArray kuFileBytes(const KuTexts& texts) {
    IniFile ini;
    for (int r = 0; r < KuRows; ++r)
        for (int c = 0; c < 2; ++c)
            ini.writeString(KuSection, kuKey(r, c), fileValue(texts[size_t(r)][size_t(c)]));
    return windows1251(ini);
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

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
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
    return dot > slash ? dot : path.size();
}

} // namespace

QString proposedFileName(const QDateTime& when, const QString& extension) {
    return when.toString(QStringLiteral("yyMMdd.hhmm")) + extension;
}

QString renamedProjectChoice(const QString& path, const QString& extension) {
    const qsizetype start = extensionStart(path);
    const QStringView ext = QStringView(path).sliced(start);
    if (ext == u".vrk12" || ext == u".gndvrk")
        return path.first(start) + extension;
    return QString();
}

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
