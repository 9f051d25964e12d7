#include "ownoptions.h"
#include "toolmessages.h"

int namesCommand(const QStringList&) {
    return fail(QStringLiteral("names: not available yet"));
}

int coefkuCommand(const QStringList&) {
    return fail(QStringLiteral("coefku: not available yet"));
}
