/*
 * Keeps comments in an ini store under the series number, so the key comes from the archive's
 * records, not from the index k. Text passes through CRLFtoOne on the way in and OneToCRLF on the
 * way out.
 */
#include "model/comments.h"

#include "platform/inifile.h"

namespace {
const QString section = QString::fromUtf16(CommentSection);

QString seriesKey(const Archive& a, int k) {
    return QString::number(GetCurSeriesNum(a, k));
}
} // namespace

QString CRLFtoOne(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r')
            continue;
        // "a\r\nb" is stored as "a", U+0001, "b"; a lone CR vanishes without leaving a break.
        out.append(c == u'\n' ? QChar(0x0001) : c);
    }
    return out;
}

QString OneToCRLF(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (c == QChar(0x0001))
            out.append(u"\r\n");
        else
            out.append(c);
    }
    return out;
}

QString GetComment(const Archive& a, const IniFile& store, int k) {
    if (a.RecordCount == 0)
        return {};
    return OneToCRLF(store.readString(section, seriesKey(a, k)));
}

bool putComment(const Archive& a, IniFile& store, int k, const QString& text) {
    if (k < 0 || k >= MaxRecords)
        return false;
    const QString encoded = CRLFtoOne(text);
    // Tested after encoding, so a text of nothing but CRs also deletes the key.
    if (encoded.isEmpty())
        return store.deleteKey(section, seriesKey(a, k));
    return store.writeString(section, seriesKey(a, k), encoded);
}

bool deleteComment(const Archive& a, IniFile& store, int k) {
    return store.deleteKey(section, seriesKey(a, k));
}
