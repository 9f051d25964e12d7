/*
 * Builds an icon from the SVG resource of the given name.
 */
#include "app/common/icons.h"

#include <QString>

QIcon appIcon(const char* name) {
    return QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(name) + QStringLiteral(".svg"));
}
