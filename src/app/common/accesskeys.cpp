/*
 * Puts access key marks into menu captions. assign collects the texts of one menu's actions,
 * withAccessKeys picks the letters, and changed captions go back to the actions; assignAccessKeys
 * repeats this for each submenu with a fresh set of used letters. Letters are picked on text as it
 * shows, so unmarked captions pass through shownCaption before and escaped after.
 */
#include "app/common/accesskeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

QString escaped(const QString& text) {
    QString e = text;
    e.replace(u'&', QStringLiteral("&&"));
    return e;
}

// Gives `actions` captions with access keys, keeping those that already have one.
void assign(const QList<QAction*>& actions) {
    QStringList texts;
    QList<bool> marked;
    QList<QAction*> items;
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const bool hasKey = !accessKeyOf(a->text()).isNull();
        items << a;
        marked << hasKey;
        // Without shownCaption, the doubled "&" of "R&&D" would be doubled again; this way it
        // becomes "R&D" and comes back as "&R&&D".
        texts << (hasKey ? a->text() : shownCaption(a->text()));
    }
    const QStringList captions = withAccessKeys(texts, marked);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->text() != captions[i])
            items[i]->setText(captions[i]);
}

} // namespace

QString shownCaption(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

QChar accessKeyOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
        ++i; // a doubled "&" is shown, not a mark
    }
    return QChar();
}

QStringList withAccessKeys(const QStringList& texts, const QList<bool>& marked) {
    auto isMarked = [&](qsizetype i) { return i < marked.size() && marked[i]; };
    QSet<QChar> used;
    // Existing keys are reserved before any letter is picked, so a later caption keeps its own:
    // "Open" before "&Old" becomes "O&pen".
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (isMarked(i))
            used.insert(accessKeyOf(texts[i]));
    QStringList captions;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        if (isMarked(i)) {
            captions << text;
            continue;
        }
        auto free = [&](qsizetype at) {
            return text[at].isLetterOrNumber() && !used.contains(text[at].toLower());
        };
        qsizetype pick = -1;
        for (qsizetype at = 0; at < text.size() && pick < 0; ++at)
            if ((at == 0 || !text[at - 1].isLetterOrNumber()) && free(at))
                pick = at;
        for (qsizetype at = 0; at < text.size() && pick < 0; ++at)
            if (free(at))
                pick = at;
        if (pick < 0) {
            captions << escaped(text);
            continue;
        }
        used.insert(text[pick].toLower());
        // Each side is escaped separately, so the mark between them stays single.
        captions << escaped(text.left(pick)) + u'&' + escaped(text.mid(pick));
    }
    return captions;
}

void assignAccessKeys(QMenu* menu) {
    if (!menu)
        return;
    assign(menu->actions());
    for (QAction* a : menu->actions())
        if (a->menu())
            assignAccessKeys(a->menu());
}

void assignAccessKeys(QMenuBar* bar) {
    if (!bar)
        return;
    assign(bar->actions());
    // A title without a menu passes null, which the menu overload ignores.
    for (QAction* a : bar->actions())
        assignAccessKeys(a->menu());
}
