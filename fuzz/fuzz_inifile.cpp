// Arbitrary bytes as an ini file (settings, comment blocks from project files): parsing,
// looking up and writing back must never crash, and what is written must read back the same.

#include "platform/inifile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.loadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            (void)ini.readInteger(section, key, 0);
    ini.writeString(QStringLiteral("Comment"), QStringLiteral("1"), QStringLiteral(" x "));
    const QByteArray once = ini.toBytes();
    IniFile again;
    again.loadFromBytes(once);
    if (again.readString(QStringLiteral("Comment"), QStringLiteral("1")) != QStringLiteral(" x "))
        std::abort();
    return 0;
}
