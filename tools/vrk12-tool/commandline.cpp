/*
 * Builds the usage, help and error texts of a subcommand from its Command description and parses
 * the typed words against the same description, so a changed option shows up in both. Control
 * enters at run(), which constructs a Parsed; that constructor does all the checking and writes
 * any help or complaint itself. It leaves the outcome in status_: zero or more is a finished exit
 * code, and only a negative one lets the command's own function run. Requested text goes to stdout
 * and complaints about wrong use to stderr. The text builders return strings that end in a
 * newline, except requirements(), which gives one bare sentence for wrongUse().
 */
#include "commandline.h"

#include "i18n/messages.h"
#include "toolmessages.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace Cli {

namespace {

// Counts QChars. It limits fill() only; wrapped() takes its width as a parameter.
constexpr int Width = 79;
// Where the descriptions start in the command list.
constexpr int SummaryColumn = 38;

// Two names of one option: asking the parser about "h" also finds "--help".
const QStringList HelpNames{QStringLiteral("h"), QStringLiteral("help")};

// A negative count gives an empty string.
QString spaces(qsizetype n) {
    return QString(std::max<qsizetype>(n, 0), u' ');
}

// Lines that start with `first` and hold the items, separated by blanks; an item that does not
// fit starts a new line indented by `hang`. An item is never split.
QStringList fill(const QString& first, const QStringList& items, qsizetype hang) {
    // Holds at least one line from the start, so last() below is valid even for an empty `first`.
    QStringList lines{first};
    for (const QString& item : items) {
        // Taken anew for each item, because appending to the list may move its strings; it must
        // not be used after the append.
        QString& line = lines.last();
        // A line with only its indent, or ending in a blank, takes the item without a separator
        // and without a width check, so an item wider than the limit still gets placed. Otherwise
        // the blank counts: after 70 characters an item of 8 makes 79 and stays, one of 9 makes 80
        // and wraps.
        const bool empty = line.size() <= hang || line.endsWith(u' ');
        if (!empty && line.size() + 1 + item.size() > Width)
            lines << spaces(hang) + item;
        else
            line += (empty ? QString() : QStringLiteral(" ")) + item;
    }
    return lines;
}

// The name an option is shown by: its long name, else its letter.
QString shownName(const Option& o) {
    for (const QString& name : o.names)
        if (name.size() > 1)
            return QStringLiteral("--") + name;
    return QStringLiteral("-") + o.names.value(0);
}

QString withValue(const Option& o) {
    return o.valueName.isEmpty() ? shownName(o) : shownName(o) + u' ' + o.valueName;
}

// Every name of the option, as typed: "-h, --help VALUE".
QString allNames(const Option& o) {
    // Names o and out with the value FILE give "-o, --out FILE".
    QStringList names;
    for (const QString& name : o.names)
        names << (name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) + name;
    return names.join(QStringLiteral(", ")) +
           (o.valueName.isEmpty() ? QString() : u' ' + o.valueName);
}

// The usage items of the options, in their order.
QStringList optionItems(const Command& c) {
    QStringList items;
    for (qsizetype i = 0; i < c.options.size(); ++i) {
        const Option& o = c.options[i];
        // Neighbouring OneOf options merge into one item, such as "--a|--b X", which fill() then
        // cannot split. They must stand next to each other in the table: another option between
        // them would start a second group. InForms adds nothing here, so such an option appears in
        // the usage only if a form's text names it.
        switch (o.use) {
        case Use::Optional:
            items << u'[' + withValue(o) + u']';
            break;
        case Use::Required:
            items << withValue(o);
            break;
        case Use::Repeatable:
            items << u'[' + withValue(o) + QStringLiteral("]...");
            break;
        case Use::OneOf:
            if (i > 0 && c.options[i - 1].use == Use::OneOf)
                items.last() += u'|' + withValue(o);
            else
                items << withValue(o);
            break;
        case Use::InForms:
            break;
        }
    }
    return items;
}

// The usage lines: `first` starts the first line, `next` (as wide) the lines of further forms.
QStringList usageLines(const Command& c, const QString& first, const QString& next) {
    // Without forms the line is made from the arguments and then the options. With forms the
    // arguments are not added, so each form has to spell out its own; the options follow every
    // form.
    if (c.forms.isEmpty()) {
        QStringList items;
        for (const Argument& a : c.arguments)
            items << (a.optional ? u'[' + a.name + u']' : a.name) +
                         (a.repeats ? QStringLiteral("...") : QString());
        const QString head = first + c.name + u' ';
        return fill(head, items + optionItems(c), head.size());
    }
    QStringList lines;
    for (const QString& form : c.forms) {
        // The hang equals the width of this head, so wrapped items line up under the first one
        // after the command name.
        const QString head = (lines.isEmpty() ? first : next) + c.name + u' ';
        lines << fill(head + form, optionItems(c), head.size());
    }
    return lines;
}

// "  TERM        description", the description wrapped in its column.
QString twoColumns(const QList<std::pair<QString, QString>>& rows) {
    // The column is the longest term plus two blanks on either side, at most 26. A longest term of
    // 10 gives column 14; terms over 22 characters get a line of their own above the description.
    qsizetype column = 0;
    for (const auto& [term, text] : rows)
        column = std::max(column, term.size());
    column = std::min<qsizetype>(column + 4, 26);
    QString out;
    for (const auto& [term, text] : rows) {
        // The body starts with `column` blanks, and the term overwrites the first of them. This
        // needs a description whose first line has a word, since wrapped() does not indent an
        // empty line.
        QString body = wrapped(text, int(column));
        if (term.size() + 4 <= column)
            body.replace(0, term.size() + 2, QStringLiteral("  ") + term);
        else
            body.prepend(QStringLiteral("  ") + term + u'\n');
        out += body;
    }
    return out;
}

} // namespace

// Parsed::language() looks the value up by this name, and the choices are what the Parsed
// constructor accepts.
Option languageOption() {
    return {{QStringLiteral("lang")},
            QStringLiteral("ru|en"),
            QStringLiteral("the language of the texts written (default: the system's, Russian "
                           "in a Russian locale, else English)"),
            Use::Optional,
            {QStringLiteral("ru"), QStringLiteral("en")}};
}

// Each newline in the text starts a new paragraph, and an empty paragraph becomes a blank line.
// Runs of blanks shrink to one, and a word too long for the width stays whole on its own line.
QString wrapped(const QString& text, int indent, int width) {
    QString out;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line = spaces(indent);
        bool empty = true;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!empty && line.size() + 1 + word.size() > width) {
                out += line + u'\n';
                line = spaces(indent);
                empty = true;
            }
            line += (empty ? QString() : QStringLiteral(" ")) + word;
            empty = false;
        }
        out += empty ? QStringLiteral("\n") : line + u'\n';
    }
    return out;
}

QString usage(const Command& command) {
    // Both prefixes are 18 characters wide, which keeps further forms aligned with the first.
    return usageLines(command, QStringLiteral("usage: vrk12-tool "),
                      QStringLiteral("       vrk12-tool "))
               .join(u'\n') +
           u'\n';
}

QString help(const Command& command) {
    QString out = usage(command);
    if (!command.details.isEmpty())
        out += u'\n' + wrapped(command.details, 2);
    if (!command.arguments.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (const Argument& a : command.arguments)
            rows.append({a.name, a.description});
        out += QStringLiteral("\narguments:\n") + twoColumns(rows);
    }
    QList<std::pair<QString, QString>> rows;
    for (const Option& o : command.options)
        rows.append({allNames(o), o.description});
    // Help is not among the command's options, so its row is added by hand, as the Parsed
    // constructor does for the parser.
    rows.append({QStringLiteral("-h, --help"), QStringLiteral("print this help")});
    out += QStringLiteral("\noptions:\n") + twoColumns(rows);
    return out;
}

QString listEntry(const Command& command) {
    const QStringList lines = usageLines(command, QStringLiteral("  "), QStringLiteral("  "));
    // Comes indented by SummaryColumn blanks. Beside a short usage line, as many characters are
    // cut as that line has: 30 leaves 8 blanks, and the longest allowed, 36, leaves 2.
    const QString summary = wrapped(command.summary, SummaryColumn);
    // A short usage line has the summary beside it, a long one above it.
    if (lines.size() == 1 && lines[0].size() + 2 <= SummaryColumn)
        return lines[0] + summary.mid(lines[0].size());
    return lines.join(u'\n') + u'\n' + summary;
}

QString requirements(const Command& command) {
    QStringList needed;
    for (const Argument& a : command.arguments)
        if (!a.optional)
            needed << a.name;
    for (const Option& o : command.options)
        if (o.use == Use::Required)
            needed << withValue(o);
    // Three needs read "a, b and c", two "a and b".
    QString list = needed.value(0);
    for (qsizetype i = 1; i < needed.size(); ++i)
        list +=
            (i + 1 == needed.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + needed[i];
    return command.name + QStringLiteral(" needs ") + list;
}

int wrongUse(const Command& command, const QString& why) {
    fail(why);
    const QByteArray text =
        (usage(command) + QStringLiteral("more: vrk12-tool help ") + command.name + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return 2;
}

// The returned 0 becomes the exit status when help was asked for.
int printOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return 0;
}

// The checks run in a fixed order: help, words the parser refused, choices, number of arguments.
// The first that applies sets status_ and ends the checking. Use::Required is not looked at here.
Parsed::Parsed(const Command& command, const QStringList& words) : command_(command) {
    for (const Option& o : command.options)
        parser_.addOption(QCommandLineOption(o.names, o.description, o.valueName));
    parser_.addOption(QCommandLineOption(HelpNames));
    // The parser skips the first element as the program name, hence the one put in front. parse()
    // reports an error by its result and does not end the process.
    const bool parsed = parser_.parse(QStringList{QStringLiteral("vrk12-tool")} + words);
    // Asked for help, the user gets it, whatever else is wrong; but an "h" among the letters of
    // a word the parser refused ("-dash.vrk12") is no question.
    const qsizetype end = words.indexOf(QStringLiteral("--"));
    // Words after "--" are plain arguments, so a "--help" there is no question either.
    const QStringList options = end < 0 ? words : words.first(end);
    if (parser_.isSet(HelpNames[0]) && (parsed || options.contains(QStringLiteral("-h")) ||
                                        options.contains(QStringLiteral("--help")))) {
        status_ = printOut(help(command));
        return;
    }
    if (!parsed) {
        status_ = wrongUse(problem(words));
        return;
    }
    // Every occurrence is checked, not just the last, and case matters: "--lang ru --lang RU" is
    // refused for RU.
    for (const Option& o : command.options)
        if (!o.choices.isEmpty())
            for (const QString& v : parser_.values(o.names[0]))
                if (!o.choices.contains(v)) {
                    status_ = wrongUse(QStringLiteral("bad value for %1: %2").arg(shownName(o), v));
                    return;
                }
    arguments_ = parser_.positionalArguments();
    // With one required and one optional argument, one or two words pass and the third is reported
    // as unexpected. A repeating last argument lifts the upper limit.
    qsizetype needed = 0;
    for (const Argument& a : command.arguments)
        needed += a.optional ? 0 : 1;
    if (arguments_.size() < needed)
        status_ = wrongUse(requirements(command));
    else if (arguments_.size() > command.arguments.size() &&
             (command.arguments.isEmpty() || !command.arguments.last().repeats))
        status_ =
            wrongUse(QStringLiteral("unexpected argument ") + arguments_[command.arguments.size()]);
}

// What the parser refused, said with the word the user typed.
QString Parsed::problem(const QStringList& words) const {
    const auto optionNamed = [&](const QString& name) -> const Option* {
        for (const Option& o : command_.options)
            if (o.names.contains(name))
                return &o;
        return nullptr;
    };
    // The parser gives names without dashes, so the typed word is searched for: "--foo=3" is
    // reported as "--foo", and an unknown z inside "-xz" as "-xz".
    if (const QStringList unknown = parser_.unknownOptionNames(); !unknown.isEmpty()) {
        const QString& name = unknown.first();
        for (const QString& w : words) {
            if (w == u"--")
                break;
            const QString typed = w.section(u'=', 0, 0);
            if (typed == QStringLiteral("--") + name ||
                (name.size() == 1 && !w.startsWith(QLatin1String("--")) && w.startsWith(u'-') &&
                 typed.mid(1).contains(name)))
                return QStringLiteral("unknown option ") + typed;
        }
        return QStringLiteral("unknown option ") +
               (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    // A value is missing only after the last word.
    const QString last = words.value(words.size() - 1);
    // In a group such as "-abc" only the last letter can still be waiting for a value. With no
    // words at all `last` is empty and this is skipped.
    if (last.startsWith(u'-') && !last.contains(u'=')) {
        const Option* o =
            optionNamed(last.startsWith(QLatin1String("--")) ? last.mid(2) : last.right(1));
        if (o && !o->valueName.isEmpty())
            return last + QStringLiteral(" needs a value");
    }
    for (const QString& w : words) {
        if (w == u"--")
            break;
        if (w.startsWith(QLatin1String("--")) && w.contains(u'=')) {
            const QString typed = w.section(u'=', 0, 0);
            // Unknown names have returned above, so a null here means help, which takes no value.
            const Option* o = optionNamed(typed.mid(2));
            if (!o || o->valueName.isEmpty())
                return typed + QStringLiteral(" takes no value");
        }
    }
    // The parser's own wording is the last resort; its full stop goes, as the messages above have
    // none.
    QString text = parser_.errorText();
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Without a recognised value the system locale decides.
int Parsed::language() const {
    const QString lang = value(QStringLiteral("lang"));
    if (lang == u"ru")
        return LangRussian;
    if (lang == u"en")
        return LangEnglish;
    return QLocale::system().language() == QLocale::Russian ? LangRussian : LangEnglish;
}

int run(const Command& command, const QStringList& words) {
    const Parsed parsed(command, words);
    return parsed.status() >= 0 ? parsed.status() : command.run(parsed);
}

} // namespace Cli
