#include "platform/inifile.h"

#include "platform/cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Settings, comment and name files are a few kilobytes; anything this large is not one of
// ours, and reading it whole could exhaust memory.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

struct Line {
    QString text; // as read, or as we last wrote it; written back unchanged
    QString key;  // empty for every line that is not an entry
    QString value;

    bool isEntry() const { return !key.isEmpty(); }
};

// A section header with the lines up to the next header. The lines before the first header
// form a block without a header, and their entries are never looked up.
struct Block {
    bool hasHeader = false;
    QString header;
    QString name;
    std::vector<Line> lines;
};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only blanks and tabs, as Windows does; other white space belongs to the value.
QStringView trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break in a name or value would split the line and could even forge a section
// header, so it becomes a blank.
QString withoutLineBreaks(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

QString cleanName(const QString& name) {
    return trimBlanks(withoutLineBreaks(name)).toString();
}

// Quotes are added exactly when the reader would otherwise lose blanks or a pair of quotes.
QString encodeValue(const QString& value) {
    const QString v = withoutLineBreaks(value);
    const bool blankAtEdge = !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()));
    const bool quoted = v.size() >= 2 && v.front() == u'"' && v.back() == u'"';
    if (blankAtEdge || quoted)
        return u'"' + v + u'"';
    return v;
}

QString decodeValue(QStringView raw) {
    QStringView v = trimBlanks(raw);
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        v = v.sliced(1, v.size() - 2);
    return v.toString();
}

Line parseLine(const QString& text, bool inSection) {
    Line line{text, {}, {}};
    if (!inSection)
        return line;
    const QStringView t = trimBlanks(text);
    if (t.isEmpty() || t.front() == u';' || t.front() == u'#')
        return line;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return line;
    const QStringView key = trimBlanks(t.first(eq));
    if (key.isEmpty())
        return line;
    line.key = key.toString();
    line.value = decodeValue(t.sliced(eq + 1));
    return line;
}

std::optional<QString> parseHeader(const QString& text) {
    const QStringView t = trimBlanks(text);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimBlanks(t.sliced(1, close - 1)).toString();
}

// Strict: overlong forms, surrogates, code points past U+10FFFF and a cut-off sequence at
// the end all fail, so Windows-1251 text is not mistaken for UTF-8.
bool isValidUtf8(const unsigned char* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            return false;
        if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            return false;
        i += length;
    }
    return true;
}

// Unpaired surrogates and a dangling odd byte are harmless here: the text is only split
// into lines and compared, and QString carries whatever code units it is given.
QString decodeUtf16(const unsigned char* p, qsizetype n, bool littleEndian) {
    QString text(n / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const char16_t lo = littleEndian ? p[i] : p[i + 1];
        const char16_t hi = littleEndian ? p[i + 1] : p[i];
        out[i / 2] = QChar(char16_t(lo | (hi << 8)));
    }
    return text;
}

QString decodeWithoutMarks(const QByteArray& bytes);

// A byte order mark left in the text (a second one after the first, or a UTF-8 one behind a
// UTF-16 one) would hide the first section's header, and the file would then gain a second
// section of that name on the next write: every leading U+FEFF goes.
QString decodeBytes(const QByteArray& bytes) {
    QString text = decodeWithoutMarks(bytes);
    qsizetype marks = 0;
    while (marks < text.size() && text[marks] == QChar(0xFEFF))
        ++marks;
    return marks == 0 ? text : text.sliced(marks);
}

QString decodeWithoutMarks(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return decodeUtf16(p + 2, n - 2, true);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return decodeUtf16(p + 2, n - 2, false);
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    // Older project files wrote their comment blocks in the Windows code page.
    if (isValidUtf8(p, n))
        return QString::fromUtf8(bytes);
    return Cp1251::decode(bytes);
}

std::vector<Block> parse(const QString& text) {
    std::vector<Block> blocks(1);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        if (end > start && text[end - 1] == u'\r')
            --end;
        const QString lineText = text.sliced(start, end - start);
        start = next;

        if (const auto name = parseHeader(lineText)) {
            Block block;
            block.hasHeader = true;
            block.header = lineText;
            block.name = *name;
            blocks.push_back(std::move(block));
            continue;
        }
        Block& current = blocks.back();
        current.lines.push_back(parseLine(lineText, current.hasHeader));
    }
    return blocks;
}

// Decimal with an optional sign, or 0x hex as Windows' profile functions accept it. Hex
// covers the full 32 bits (0xFFFFFFFF is -1), so colours written as hex come back whole.
std::optional<int> parseInteger(QStringView s) {
    s = s.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : qint64(std::numeric_limits<int>::max()) + 1;
    qint64 magnitude = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    if (base == 16) {
        const auto bits = static_cast<quint32>(magnitude);
        const auto value = static_cast<qint32>(negative ? 0u - bits : bits);
        return int(value);
    }
    if (!negative && magnitude > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(negative ? -magnitude : magnitude);
}

} // namespace

struct IniFile::Data {
    QString path;
    Encoding encoding = Encoding::Utf8;
    std::vector<Block> blocks = std::vector<Block>(1);
    int batchDepth = 0;
    // A change that has not reached the disk yet: made inside a batch, or whose save failed.
    bool dirty = false;

    const Line* findEntry(const QString& section, const QString& key) const {
        for (const Block& block : blocks) {
            if (!block.hasHeader || !sameName(block.name, section))
                continue;
            for (const Line& line : block.lines) {
                if (line.isEntry() && sameName(line.key, key))
                    return &line;
            }
        }
        return nullptr;
    }
    Line* findEntry(const QString& section, const QString& key) {
        return const_cast<Line*>(std::as_const(*this).findEntry(section, key));
    }
    Block* findBlock(const QString& section) {
        for (Block& block : blocks) {
            if (block.hasHeader && sameName(block.name, section))
                return &block;
        }
        return nullptr;
    }
};

IniFile::IniFile(QString path, Encoding writeEncoding) : d(std::make_unique<Data>()) {
    d->path = std::move(path);
    d->encoding = writeEncoding;
}

IniFile::~IniFile() = default;

IniFile::IniFile(const IniFile& other) : d(std::make_unique<Data>(*other.d)) {
    // A batch belongs to the object it was opened on.
    d->batchDepth = 0;
}

IniFile& IniFile::operator=(const IniFile& other) {
    if (this != &other) {
        const int depth = d->batchDepth;
        *d = *other.d;
        d->batchDepth = depth;
    }
    return *this;
}

const QString& IniFile::fileName() const {
    return d->path;
}

void IniFile::setFileName(const QString& path) {
    d->path = path;
}

IniFile::Encoding IniFile::writeEncoding() const {
    return d->encoding;
}

void IniFile::setWriteEncoding(Encoding e) {
    d->encoding = e;
}

bool IniFile::load() {
    // Without a file name there is nothing to read, and the content in memory is all there is.
    if (d->path.isEmpty())
        return true;
    const QFileInfo info(d->path);
    if (!info.exists()) {
        d->blocks = std::vector<Block>(1);
        d->dirty = false;
        return true;
    }
    // A folder, a pipe or a device in place of the file is not an ini file, and a pipe would
    // block the read.
    if (!info.isFile() || info.size() > MaxFileSize)
        return false;
    QFile file(d->path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return false;
    loadFromBytes(bytes);
    d->dirty = false;
    return true;
}

void IniFile::loadFromBytes(const QByteArray& bytes) {
    d->blocks = parse(decodeBytes(bytes));
}

QByteArray IniFile::toBytes() const {
    QString text;
    const auto append = [&text](const QString& line) {
        text += line;
        text += u"\r\n";
    };
    for (const Block& block : d->blocks) {
        if (block.hasHeader)
            append(block.header);
        for (const Line& line : block.lines)
            append(line.text);
    }
    if (d->encoding == Encoding::Utf8)
        return text.toUtf8();

    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF));
    bytes.append(char(0xFE));
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Line* line = d->findEntry(cleanName(section), cleanName(key));
    return line ? line->value : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const Line* line = d->findEntry(cleanName(section), cleanName(key));
    if (!line)
        return defaultValue;
    return parseInteger(line->value).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    const Line* line = d->findEntry(cleanName(section), cleanName(key));
    if (!line)
        return defaultValue;
    const QStringView v = QStringView(line->value).trimmed();
    for (const auto word : {u"true", u"yes"}) {
        if (sameName(v, word))
            return true;
    }
    for (const auto word : {u"false", u"no"}) {
        if (sameName(v, word))
            return false;
    }
    if (const auto number = parseInteger(v))
        return *number != 0;
    return defaultValue;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const {
    const Line* line = d->findEntry(cleanName(section), cleanName(key));
    if (!line)
        return defaultValue;
    // Files written under a Russian locale carry a decimal comma.
    QString v = line->value.trimmed();
    v.replace(u',', u'.');
    bool ok = false;
    const double value = v.toDouble(&ok);
    // "nan" and "inf" are no measurement or coefficient anyone meant to store.
    return ok && std::isfinite(value) ? value : defaultValue;
}

bool IniFile::sectionExists(const QString& section) const {
    const QString name = cleanName(section);
    for (const Block& block : d->blocks) {
        if (block.hasHeader && sameName(block.name, name))
            return true;
    }
    return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return d->findEntry(cleanName(section), cleanName(key)) != nullptr;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Block& block : d->blocks) {
        if (!block.hasHeader)
            continue;
        if (!names.contains(block.name, Qt::CaseInsensitive))
            names.append(block.name);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    const QString name = cleanName(section);
    QStringList result;
    for (const Block& block : d->blocks) {
        if (!block.hasHeader || !sameName(block.name, name))
            continue;
        for (const Line& line : block.lines) {
            if (line.isEntry() && !result.contains(line.key, Qt::CaseInsensitive))
                result.append(line.key);
        }
    }
    return result;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = cleanName(section);
    const QString keyName = cleanName(key);
    // "=value" would read back as a stray line, not as an entry.
    if (keyName.isEmpty())
        return false;
    const QString stored = withoutLineBreaks(value);

    if (Line* line = d->findEntry(sectionName, keyName)) {
        if (line->value == stored && !d->dirty)
            return true;
        line->value = stored;
        line->text = line->key + u'=' + encodeValue(stored);
        return changed();
    }

    Line entry{keyName + u'=' + encodeValue(stored), keyName, stored};
    if (Block* block = d->findBlock(sectionName)) {
        // After the last line with anything on it, so the blank lines that separate this
        // section from the next stay where they are.
        auto pos = block->lines.end();
        while (pos != block->lines.begin() && trimBlanks((pos - 1)->text).isEmpty())
            --pos;
        block->lines.insert(pos, std::move(entry));
    } else {
        Block added;
        added.hasHeader = true;
        added.header = u'[' + sectionName + u']';
        added.name = sectionName;
        added.lines.push_back(std::move(entry));
        d->blocks.push_back(std::move(added));
    }
    return changed();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
    const QString sectionName = cleanName(section);
    const QString keyName = cleanName(key);
    // Every duplicate goes: removing only the first would bring a stale second one to light.
    bool removed = false;
    for (Block& block : d->blocks) {
        if (!block.hasHeader || !sameName(block.name, sectionName))
            continue;
        const auto count = std::erase_if(block.lines, [&](const Line& line) {
            return line.isEntry() && sameName(line.key, keyName);
        });
        removed = removed || count > 0;
    }
    return removed ? changed() : true;
}

bool IniFile::eraseSection(const QString& section) {
    const QString sectionName = cleanName(section);
    const auto count = std::erase_if(d->blocks, [&](const Block& block) {
        return block.hasHeader && sameName(block.name, sectionName);
    });
    return count > 0 ? changed() : true;
}

bool IniFile::save() const {
    if (d->path.isEmpty())
        return true;
    QSaveFile file(d->path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    d->dirty = false;
    return true;
}

bool IniFile::changed() {
    d->dirty = true;
    if (d->batchDepth > 0 || d->path.isEmpty())
        return true;
    return save();
}

IniFile::UpdateBatch::UpdateBatch(IniFile& ini) : ini_(ini) {
    ++ini_.d->batchDepth;
}

IniFile::UpdateBatch::~UpdateBatch() {
    // A destructor cannot report a failure; the change stays pending and the next write or
    // save() tries again.
    if (--ini_.d->batchDepth == 0 && ini_.d->dirty)
        ini_.save();
}
