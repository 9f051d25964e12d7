#include "model/jsonscanner.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

void JsonLineWindow::attach(QIODevice* document, int64_t size) {
    document_ = document;
    size_ = std::max<int64_t>(size, 0);
    unread_ = size_;
    count_ = 0;
    readFailed_ = false;
}

void JsonLineWindow::detach() {
    document_ = nullptr;
    size_ = unread_ = 0;
    count_ = 0;
}

int JsonLineWindow::JsonBufLoad() {
    if (count_ >= RefillBelow || unread_ == 0)
        return ConvResult::Ok;
    const int64_t want = std::min<int64_t>(WindowBytes - count_, unread_);
    const int64_t got =
        document_ ? document_->read(reinterpret_cast<char*>(window_) + count_, want) : -1;
    if (got != want) {
        // Whatever did arrive is kept; the document is not asked again, so a failing device
        // ends the scan instead of spinning on it.
        if (got > 0)
            count_ += int(got);
        unread_ = 0;
        readFailed_ = true;
        return ConvResult::ShortRead;
    }
    count_ += int(want);
    unread_ -= want;
    return ConvResult::Ok;
}

QString JsonLineWindow::GetJsonStr() {
    JsonBufLoad();
    const int chars = count_ / 2;
    // Copied as they stand: a byte-order mark or a lone surrogate is just a character here.
    const auto* text = reinterpret_cast<const char16_t*>(window_);
    // The first character is never taken as the line end: an empty line joins the next one,
    // which the usual read then strips of the leading LF.
    int lf = -1;
    for (int i = 1; i < chars; ++i) {
        if (text[i] == u'\n') {
            lf = i;
            break;
        }
    }
    QString line;
    int taken;
    if (lf >= 0) {
        line = QStringView(text, lf).toString();
        taken = (lf + 1) * 2;
    } else {
        // No line end in the window: everything it holds, including an odd last byte of a
        // document of odd length (which belongs to no character and is dropped).
        line = QStringView(text, chars).toString();
        taken = count_;
    }
    std::memmove(window_, window_ + taken, size_t(count_ - taken));
    count_ -= taken;
    return line;
}

QString JsonLineWindow::readLine() {
    return trimLeftBlanks(GetJsonStr());
}

int JsonLineWindow::StringSearch(QStringView text) {
    while (!exhausted()) {
        if (lineHas(readLine(), text))
            return ConvResult::Ok;
    }
    return ConvResult::EndOfDocument;
}

QString trimLeftBlanks(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= 0x20)
        ++i;
    return s.mid(i).toString();
}

QString trimBlanks(QStringView s) {
    qsizetype first = 0, end = s.size();
    while (first < end && s[first].unicode() <= 0x20)
        ++first;
    while (end > first && s[end - 1].unicode() <= 0x20)
        --end;
    return s.mid(first, end - first).toString();
}

namespace {

// Deletes `count` characters from index `from`, as far as the text reaches.
void cut(QString& s, qsizetype from, qsizetype count) {
    if (from < 0 || from >= s.size() || count <= 0)
        return;
    s.remove(from, std::min(count, s.size() - from));
}

// The value part of a numeric line: after the first colon, leading blanks removed, the first
// comma (the one after the value) deleted.
QString numberText(const QString& line) {
    QString s = line;
    cut(s, 0, s.indexOf(u':') + 1);
    s = trimLeftBlanks(s);
    cut(s, s.indexOf(u','), 1);
    return s;
}

constexpr char16_t Infinity[] = u"Infinity";

} // namespace

QString GetStrParamFromString(const QString& line) {
    QString s = line;
    // The colon, the blank after it and the opening quote.
    cut(s, 0, s.indexOf(u':') + 1 + 2);
    // The closing quote and the comma after it.
    cut(s, s.indexOf(u'"'), 2);
    return s;
}

int GetIntParamFromString(const QString& line, int32_t& value) {
    if (parseInt32(numberText(line), value))
        return ConvResult::Ok;
    value = 0;
    return ConvResult::BadNumber;
}

int GetFloatParamFromString(const QString& line, float& value) {
    const QString s = numberText(line);
    if (s == QStringView(Infinity)) {
        value = std::numeric_limits<float>::quiet_NaN();
        return ConvResult::Ok;
    }
    if (parseFloat(s, value))
        return ConvResult::Ok;
    value = 0;
    return ConvResult::BadNumber;
}

int GetCoordinateParamFromString(const QString& line, double& value) {
    const QString s = numberText(line);
    if (s == QStringView(Infinity)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return ConvResult::Ok;
    }
    double d = 0;
    if (!parseDouble(s, d)) {
        value = 0;
        return ConvResult::BadNumber;
    }
    const double a = std::fabs(d);
    const double degrees = std::trunc(a);
    const double minutes = (a - degrees) * 60.0;
    value = std::copysign(degrees * 100.0 + minutes, d);
    if (d == 0)
        value = 0;
    return ConvResult::Ok;
}

bool parseInt32(QStringView text, int32_t& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(v);
    return true;
}

bool parseDouble(QStringView text, double& value) {
    // Checked against the number grammar first, so that from_chars (which knows "inf" and
    // "nan" and no leading '+') sees only plain decimal numbers.
    const qsizetype n = text.size();
    if (n == 0 || n > 1000)
        return false;
    std::string s;
    s.reserve(size_t(n));
    qsizetype i = 0;
    if (text[i] == u'+' || text[i] == u'-') {
        if (text[i] == u'-')
            s += '-';
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    int mantissaDigits = 0;
    // Decimal exponent of the leading significant digit, to tell an underflow from an
    // overflow when from_chars reports the value out of range.
    int64_t magnitude = 0;
    bool significant = false;
    int64_t intDigits = 0;
    for (; isDigit(i); ++i, ++mantissaDigits) {
        if (text[i] != u'0')
            significant = true;
        if (significant)
            ++intDigits;
        s += char(text[i].unicode());
    }
    int64_t leadingFractionZeros = 0;
    if (i < n && text[i] == u'.') {
        s += '.';
        for (++i; isDigit(i); ++i, ++mantissaDigits) {
            if (!significant && text[i] == u'0')
                ++leadingFractionZeros;
            else
                significant = true;
            s += char(text[i].unicode());
        }
    }
    if (mantissaDigits == 0)
        return false;
    int64_t exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        s += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            s += char(text[i].unicode());
            ++i;
        }
        if (!isDigit(i))
            return false;
        for (; isDigit(i); ++i) {
            exponent = std::min<int64_t>(exponent * 10 + (text[i].unicode() - u'0'), 1000000);
            s += char(text[i].unicode());
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    magnitude = (intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ptr != s.data() + s.size())
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        if (!significant || magnitude < 0) {
            value = s[0] == '-' ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    if (r.ec != std::errc())
        return false;
    value = v;
    return true;
}

bool parseFloat(QStringView text, float& value) {
    double d = 0;
    if (!parseDouble(text, d) || std::fabs(d) > double(FLT_MAX))
        return false;
    value = float(d);
    return true;
}
