// Arbitrary bytes as a project file: the reader must reject or accept them without reading
// or writing out of bounds, and an accepted file must describe a consistent archive.

#include "projectfile.h"

#include <QBuffer>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<Archive> archive = std::make_unique<Archive>();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ProjectReadResult r = readProjectFile(buffer, *archive);
    if (r.ok()) {
        if (archive->RecordCount > MaxRecords || archive->SeriesCount > archive->RecordCount)
            std::abort();
    } else if (archive->RecordCount != 0 || archive->SeriesCount != 0) {
        std::abort();
    }
    return 0;
}
