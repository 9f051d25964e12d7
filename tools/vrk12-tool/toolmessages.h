#pragma once
// How every vrk12-tool command reports a failure: "vrk12-tool: MESSAGE" on stderr, exit 1.

#include <QString>

#include <cstdio>

inline int fail(const QString& message) {
    std::fflush(stdout);
    const QByteArray bytes = (QStringLiteral("vrk12-tool: ") + message).toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    return 1;
}
