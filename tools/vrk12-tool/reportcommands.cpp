#include "ownoptions.h"
#include "toolmessages.h"

int reportCommand(const QStringList&) {
    return fail(QStringLiteral("report: not available yet"));
}

int protocolCommand(const QStringList&) {
    return fail(QStringLiteral("protocol: not available yet"));
}
