// Arbitrary bytes as a phone project file (a zip archive), imported as the Open dialog does:
// the member names and sizes are checked, the members unpacked into the temporary folder, the
// document found, scanned and its curve files loaded. Nothing may crash, nothing may land
// outside the temporary folder, and what is handed over for saving must fit the archive.

#include "fuzzsupport.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& scratch = fuzz::scratchFolder();
    const QString path = scratch + QStringLiteral("input.vrk");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    fuzz::importArchive(path);

    // The import unpacks below tmp/Conv/ and deletes what it unpacked; anything else in the
    // scratch folder came out of an archive that climbed out.
    const QStringList left =
        QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        if (name != QStringLiteral("input.vrk") && name != QStringLiteral("tmp"))
            std::abort();
    }
    for (const QString& name :
         QDir(scratch + QStringLiteral("tmp/"))
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name != QStringLiteral("Conv"))
            std::abort();
    }
    return 0;
}
