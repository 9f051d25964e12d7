// The archive report and the protocol documents from the command line: the same descriptions
// and renderers as the preview, without windows.

#include "archivereport.h"
#include "messages.h"
#include "ownoptions.h"
#include "projectfile.h"
#include "protocolreports.h"
#include "reportexport.h"
#include "toolmessages.h"

#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

const char* const ReportUsage =
    "usage: vrk12-tool report FILE -o OUT [--lang ru|en] [--rows FIRST-LAST]\n"
    "  the archive report; the format follows OUT's extension (.pdf .html .txt .odt .csv\n"
    "  .png .jpg .bmp; page images get -N before the extension when there are several pages);\n"
    "  --rows prints series positions FIRST..LAST (0-based), default the whole table\n";

const char* const ProtocolUsage =
    "usage: vrk12-tool protocol FILE --log|--evd|--ku -o OUT [--first K] [--last K]\n"
    "                           [--lang ru|en] [--field KEY=VALUE]...\n"
    "  the measurement log or the Evd or Ku protocol over series positions K (0-based; default\n"
    "  the first and the last series); KEY is one of ObjectName FirmName VrkSerNum Sertificat\n"
    "  Post1 Post2 Initials1 Initials2 Length Thickness Humydity EstimatedEvd EstimatedKu;\n"
    "  a list field not given counts as empty (\"...\") and the protocols need every one\n";

int usageError(const char* usage, const QString& why) {
    fail(why);
    std::fputs(usage, stderr);
    return 2;
}

int printUsage(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

// Fonts need a GUI application; the reports are drawn offscreen, so no display is needed.
std::unique_ptr<QGuiApplication> guiApplication() {
    if (QGuiApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's remarks about the desktop session (no runtime folder and the like) are no concern of
    // a file conversion; real failures reach the user through fail().
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    static int argc = 1;
    static char name[] = "vrk12-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int languageOf(const QString& lang) {
    if (lang == u"ru")
        return LangRussian;
    if (lang == u"en")
        return LangEnglish;
    return QLocale::system().language() == QLocale::Russian ? LangRussian : LangEnglish;
}

struct Options {
    QString file, output, lang;
    QStringList flags;
    QList<QPair<QString, QString>> values;
};

// Splits FILE, the flags and the options with a value; nullopt (after the usage) on wrong use.
std::optional<Options> parseOptions(const QStringList& args, const QStringList& valueOptions,
                                    const QStringList& flagOptions, const char* usage, int* rc) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& s = args[i];
        if (valueOptions.contains(s)) {
            if (i + 1 >= args.size()) {
                *rc = usageError(usage, s + QStringLiteral(" needs a value"));
                return std::nullopt;
            }
            const QString v = args[++i];
            if (s == u"-o")
                o.output = v;
            else if (s == u"--lang")
                o.lang = v;
            else
                o.values.append({s, v});
        } else if (flagOptions.contains(s)) {
            o.flags << s;
        } else if (s.startsWith(u'-') && s.size() > 1) {
            *rc = usageError(usage, QStringLiteral("unknown option ") + s);
            return std::nullopt;
        } else if (o.file.isEmpty()) {
            o.file = s;
        } else {
            *rc = usageError(usage, QStringLiteral("unexpected argument ") + s);
            return std::nullopt;
        }
    }
    if (o.file.isEmpty() || o.output.isEmpty()) {
        *rc = usageError(usage, QStringLiteral("needs FILE and -o OUT"));
        return std::nullopt;
    }
    if (!o.lang.isEmpty() && o.lang != u"ru" && o.lang != u"en") {
        *rc = usageError(usage, QStringLiteral("bad value for --lang: ") + o.lang);
        return std::nullopt;
    }
    if (Report::formatOfPath(o.output) == Report::Format::Unknown) {
        *rc = usageError(usage, QStringLiteral("unknown output format: ") + o.output);
        return std::nullopt;
    }
    return o;
}

std::unique_ptr<Archive> loadArchive(const QString& path, int* rc) {
    auto archive = std::make_unique<Archive>();
    const ProjectReadResult r = readProjectFile(path, *archive);
    if (!r.ok()) {
        *rc = fail(path + QStringLiteral(": ") + projectReadErrorText(r));
        return nullptr;
    }
    return archive;
}

int seriesTotal(const Archive& a) {
    return a.RecordCount == 0 ? 0 : int(a.SeriesCount);
}

int writeReport(const Report::Description& d, const QString& output) {
    std::optional<Report::Layout> layout;
    const auto pages = [&]() -> const Report::Layout& {
        if (!layout)
            layout = Report::layoutReport(d);
        return *layout;
    };
    const Report::ExportResult r = Report::exportReport(d, pages, output);
    if (!r.ok)
        return fail(r.error);
    return 0;
}

} // namespace

int reportCommand(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return printUsage(ReportUsage);
    int rc = 0;
    const auto o = parseOptions(args, {"-o", "--lang", "--rows"}, {}, ReportUsage, &rc);
    if (!o)
        return rc;
    const auto archive = loadArchive(o->file, &rc);
    if (!archive)
        return rc;
    const int total = seriesTotal(*archive);
    if (total == 0)
        return fail(o->file + QStringLiteral(": the archive holds no records"));
    ArchiveReportOptions options;
    options.language = languageOf(o->lang);
    options.created = reportCreationTime();
    for (const auto& [name, value] : o->values) {
        static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d+)$"));
        const auto m = range.match(value);
        if (!m.hasMatch())
            return usageError(ReportUsage, QStringLiteral("bad value for --rows: ") + value);
        bool ok1 = false, ok2 = false;
        const int first = m.captured(1).toInt(&ok1), last = m.captured(2).toInt(&ok2);
        if (!ok1 || !ok2 || first > last || last >= total)
            return fail(
                QStringLiteral("--rows %1: the project has series 0-%2").arg(value).arg(total - 1));
        options.firstSeries = first;
        options.seriesCount = last - first + 1;
    }
    const auto app = guiApplication();
    return writeReport(archiveReport(*archive, options), o->output);
}

int protocolCommand(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return printUsage(ProtocolUsage);
    int rc = 0;
    const auto o = parseOptions(args, {"-o", "--lang", "--first", "--last", "--field"},
                                {"--log", "--evd", "--ku"}, ProtocolUsage, &rc);
    if (!o)
        return rc;
    if (o->flags.size() != 1)
        return usageError(ProtocolUsage,
                          QStringLiteral("protocol needs exactly one of --log, --evd and --ku"));
    const ProtocolKind kind = o->flags[0] == u"--log"   ? ProtocolKind::Log
                              : o->flags[0] == u"--evd" ? ProtocolKind::Evd
                                                        : ProtocolKind::Ku;
    const int lang = languageOf(o->lang);
    ProtocolFields fields;
    std::optional<int> first, last;
    for (const auto& [name, value] : o->values) {
        if (name == u"--field") {
            const qsizetype eq = value.indexOf(u'=');
            if (eq <= 0 || !fields.set(value.left(eq), value.mid(eq + 1)))
                return usageError(ProtocolUsage, QStringLiteral("bad --field ") + value);
            continue;
        }
        bool ok = false;
        const int k = value.toInt(&ok);
        if (!ok || k < 0)
            return usageError(ProtocolUsage,
                              QStringLiteral("bad value for %1: %2").arg(name, value));
        (name == u"--first" ? first : last) = k;
    }
    const auto archive = loadArchive(o->file, &rc);
    if (!archive)
        return rc;
    const int total = seriesTotal(*archive);
    if (total == 0)
        return fail(o->file + QStringLiteral(": the archive holds no records"));
    for (const std::optional<int>& k : {first, last})
        if (k && *k >= total)
            return fail(QStringLiteral("no series %1 (the project has %2)").arg(*k).arg(total));
    if (!protocolFieldsComplete(kind, fields))
        return fail(protocolText(ProtocolText::RequiredFields, lang));
    const auto app = guiApplication();
    return writeReport(
        protocolReport(*archive, kind, first.value_or(0), last.value_or(total - 1), fields, lang),
        o->output);
}
