// Arbitrary bytes as the phone's JSON document, imported the way the user imports a phone
// project: packed into an archive beside one fixed curve file, unpacked, scanned and turned
// into an archive. The import must end on every document without reading or writing out of
// bounds, and whatever it hands over for saving must fit the archive: at most 2047 records,
// a drop count of 1..10 per series, names and numbers in their ranges.
//
// The curve file is the one the seed documents name for their first drop, so that loading
// and scaling curves stays on the path; the other drops' files are missing, as a damaged
// archive may have them.

#include "fuzzsupport.h"

#include <QFile>

#include <zip.h>

#include <cmath>
#include <cstdlib>

namespace {

const char DocumentName[] = "project.json";
const char CurveName[] = "bits/s1_d1.bit";

QByteArray curveFile() {
    QByteArray bytes(3200, '\0');
    for (int i = 0; i < 400; ++i) {
        const double v = -std::sin(double(i) * 3.14159 / 400.0);
        std::memcpy(bytes.data() + i * 8, &v, 8);
    }
    return bytes;
}

bool writeArchive(const QString& path, const uint8_t* document, size_t size) {
    static const QByteArray curve = curveFile();
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    // Stored, not deflated: packing is not what is tested, and it is the slow part.
    auto add = [&](const char* name, const void* bytes, size_t n) {
        zip_source_t* src = zip_source_buffer(zip, bytes, n, 0);
        if (!src)
            return false;
        const zip_int64_t index = zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        return zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    };
    if (!add(DocumentName, document, size) || !add(CurveName, curve.constData(), curve.size()) ||
        zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("document.vrk");
    if (!writeArchive(path, data, size))
        std::abort(); // the fixture itself failed: nothing below would be tested
    fuzz::importArchive(path);
    return 0;
}
