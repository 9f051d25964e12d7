#include "app/common/tools.h"

#include "app/common/dialogs.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Tools {

QString gridText(const GridCell& cell, int r1, int r2, int c2, int c1) {
    QString text;
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            text += cell(r, c);
            if (c < c2)
                text += u'\t';
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void CopyToClipboard(const GridCell& cell, int r1, int r2, int c2, int c1) {
    // Exceptions go to the caller, which reports its own failure and then shows no
    // success text.
    QGuiApplication::clipboard()->setText(gridText(cell, r1, r2, c2, c1));
}

} // namespace Tools
