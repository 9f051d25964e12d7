#pragma once
// The line reader for the smartphone's JSON document, and the value extraction from one line.
//
// The phone writes its document as UTF-16LE text, one key with its value per line, LF line
// ends. We do not parse JSON: lines are taken through a small fixed window and keys are found
// as substrings, in a fixed order, so a damaged or hostile document can only make us read
// lines, never grow a buffer or recurse.

#include <QIODevice>
#include <QString>
#include <QStringView>

#include <cstdint>

// Result codes shared by the converter's operations.
namespace ConvResult {
constexpr int Ok = 0;
constexpr int CannotOpen = 1;
constexpr int ShortRead = 2;
constexpr int EndOfDocument = 3; // the document ended while a text was searched for
constexpr int BadNumber = 4;
constexpr int Exception = -1;
} // namespace ConvResult

// The document as seen through a 512-byte window (256 UTF-16 characters). A line longer than
// the window is delivered in pieces.
class JsonLineWindow {
public:
    static constexpr int WindowBytes = 512;
    static constexpr int RefillBelow = 256;

    // Reads `size` bytes of `document` from its current position. The window starts empty.
    void attach(QIODevice* document, int64_t size);
    void detach();
    // Empties the window; what was in it is lost, the document position stays.
    void clear() { count_ = 0; }

    // Tops the window up to 512 bytes once it holds fewer than 256. ShortRead when the
    // document delivered less than it promised; the rest of the document then counts as read.
    int JsonBufLoad();
    // The next line without its LF, exactly as it stands (a raw read).
    QString GetJsonStr();
    // The next line with leading blanks and control characters removed (the usual read).
    QString readLine();
    // Reads lines until one contains `text`: Ok, or EndOfDocument when nothing is left.
    int StringSearch(QStringView text);

    // Nothing left in the window or the document.
    bool exhausted() const { return count_ == 0 && unread_ == 0; }
    // Bytes of the document not yet taken into the window.
    int64_t unread() const { return unread_; }
    int64_t size() const { return size_; }
    bool readFailed() const { return readFailed_; }

private:
    QIODevice* document_ = nullptr;
    int64_t size_ = 0;
    int64_t unread_ = 0;
    int count_ = 0;
    bool readFailed_ = false;
    // Two bytes beyond the window keep room for a terminator, as the phone format's reader
    // always had; aligned so that the bytes can be read as UTF-16 in place.
    alignas(char16_t) unsigned char window_[WindowBytes + 2] = {};
};

// Removes leading characters up to U+0020.
QString trimLeftBlanks(QStringView s);
// Removes leading and trailing characters up to U+0020.
QString trimBlanks(QStringView s);
// Whether a line holds a text (case-sensitive).
inline bool lineHas(QStringView line, QStringView text) {
    return line.size() >= text.size() && line.contains(text);
}

// `"Key": "value",` → value. Cuts at fixed places after the colon and the closing quote, the
// way the phone writes its strings; escapes are not interpreted.
QString GetStrParamFromString(const QString& line);
// `"Key": 12,` → 12. A text that is not a 32-bit integer gives 0 and BadNumber.
int GetIntParamFromString(const QString& line, int32_t& value);
// `"Key": 1.5,` → 1.5. The phone writes "Infinity" for a value it could not compute: that
// gives NaN and Ok. Anything else that is not a number gives 0 and BadNumber. The decimal
// separator is always '.', whatever the user's locale.
int GetFloatParamFromString(const QString& line, float& value);
// Decimal degrees → ±(degrees × 100 + minutes), the form the records keep; "Infinity" gives
// NaN, anything else that is not a number 0 and BadNumber.
int GetCoordinateParamFromString(const QString& line, double& value);

// A decimal integer with optional leading blanks and sign, nothing after it, fitting 32 bits.
bool parseInt32(QStringView text, int32_t& value);
// A decimal number ("-12.5", ".5", "1e-3"), nothing before or after it.
bool parseDouble(QStringView text, double& value);
bool parseFloat(QStringView text, float& value);
