#include "ownoptions.h"
#include "toolmessages.h"

int screenshotCommand(const QStringList&) {
    return fail(QStringLiteral("screenshot: not available yet"));
}
