// The archive report and the protocol documents from the command line: the same descriptions
// and renderers as the preview, without windows.

#include "i18n/messages.h"
#include "model/projectfile.h"
#include "ownoptions.h"
#include "reports/acceptancereport.h"
#include "reports/archivereport.h"
#include "reports/protocolreports.h"
#include "reports/reportexport.h"
#include "requirementoptions.h"
#include "toolmessages.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Fonts need a GUI application; the reports are drawn offscreen, so no display is needed.
std::unique_ptr<QGuiApplication> guiApplication() {
    // Qt allows one application object at a time. When one exists already, the null result leaves
    // it with its owner, and the caller's pointer destroys nothing.
    if (QGuiApplication::instance())
        return nullptr;
    // This has to happen before the constructor below runs, since that is where Qt loads its
    // platform plugin. A platform the user has set stays in force; an unset or empty variable
    // becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's remarks about the desktop session (no runtime folder and the like) are no concern of
    // a file conversion; real failures reach the user through fail().
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug, info and warning messages are dropped here. After a fatal one Qt still aborts the
        // process once the handler has returned.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    // QGuiApplication keeps a reference to argc and uses argv for as long as it exists, so all
    // three must outlive this function; as locals they would dangle as soon as the pointer is
    // returned.
    static int argc = 1;
    static char name[] = "vrk12-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// FILE and -o OUT, OUT with an extension the exporters know; 0 when they are, else the exit code
// after the message.
int checkFileAndOutput(const Cli::Parsed& p) {
    const QString output = p.value(QStringLiteral("o"));
    if (output.isEmpty())
        return p.wrongUse(Cli::requirements(p.command()));
    // Only the extension is looked at, so an unusable OUT is reported before the project is read
    // or anything is laid out.
    if (Report::formatOfPath(output) == Report::Format::Unknown)
        return p.wrongUse(QStringLiteral("unknown output format: ") + output);
    return 0;
}

// Shared by both commands, which differ in the list they pass. The formats text only goes into the
// help; what is accepted is decided in checkFileAndOutput(), so a new format has to be added in
// both places.
Cli::Option outputOption(const QString& formats) {
    return {{QStringLiteral("o")},
            QStringLiteral("OUT"),
            QStringLiteral("the file to write; the format follows its extension: ") + formats +
                QStringLiteral(" (page images get -N before the extension when there are "
                               "several pages)"),
            Cli::Use::Required};
}

// The project's archive, and its comment file's bytes into *comments when asked for.
std::unique_ptr<Archive> loadArchive(const QString& path, int* rc, QByteArray* comments = nullptr) {
    // The caller owns the archive. A null result means the failure has been reported and *rc holds
    // the exit code; on success *rc is left as it was, so callers test the pointer and not rc.
    auto archive = std::make_unique<Archive>();
    const ProjectReadResult r = readProjectFile(path, *archive);
    if (!r.ok()) {
        *rc = fail(path + QStringLiteral(": ") + projectReadErrorText(r));
        return nullptr;
    }
    if (comments)
        *comments = r.comments;
    return archive;
}

// Without records the total is 0 whatever SeriesCount says, and callers take 0 as an empty
// archive. Valid positions run from 0 to the total less one.
int seriesTotal(const Archive& a) {
    return a.RecordCount == 0 ? 0 : int(a.SeriesCount);
}

// Laying out text needs fonts, so the caller must hold the application from guiApplication() until
// this returns.
int writeReport(const Report::Description& d, const QString& output) {
    std::optional<Report::Layout> layout;
    // The layout is made at the first call and kept for later ones, so an exporter that never asks
    // for pages costs no layout. The returned reference points into the local above and is valid
    // only during exportReport().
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

// Both documents of the report command come from here. Option mistakes are sorted out before the
// project is read, except those that depend on its contents: whether it stores requirements and
// how many series it has.
int writeArchiveReport(const Cli::Parsed& p) {
    if (const int rc = checkFileAndOutput(p))
        return rc;
    int rc = 0;
    const auto given = RequirementOptions::given(p, &rc);
    if (!given)
        return rc;
    const bool summary = p.isSet(QStringLiteral("acceptance"));
    if (summary && p.isSet(QStringLiteral("rows")))
        return p.wrongUse(QStringLiteral("--rows is for the archive report, not --acceptance"));
    const QString file = p.argument(0);
    QByteArray comments;
    const auto archive = loadArchive(file, &rc, &comments);
    if (!archive)
        return rc;
    // Has to wait for the project, because the stored requirements come out of its comments; an
    // option given on the command line overrides the stored one.
    const AcceptanceRequirements requirements = RequirementOptions::merged(p, *given, comments);
    if (summary) {
        // Only the summary insists on a requirement. The archive report further down accepts an
        // empty set and passes it on.
        if (!requirements.any())
            return p.wrongUse(file + QStringLiteral(" stores no requirements; give at least one "
                                                    "of --evd-min, --ku-min, --sv-max and "
                                                    "--v-max"));
        AcceptanceReportOptions options;
        options.language = p.language();
        // Only the last extension is cut off: "jobs/site.north.dat" gives "site.north".
        options.projectName = QFileInfo(file).completeBaseName();
        options.created = reportCreationTime();
        // Looks unused but must stay in scope: the return value is worked out, and the file
        // written, before app is destroyed.
        const auto app = guiApplication();
        return writeReport(acceptanceReport(*archive, requirements, options),
                           p.value(QStringLiteral("o")));
    }
    const int total = seriesTotal(*archive);
    if (total == 0)
        return fail(file + QStringLiteral(": the archive holds no records"));
    ArchiveReportOptions options;
    options.language = p.language();
    options.created = reportCreationTime();
    options.requirements = requirements;
    // Without --rows the loop does not run and the options keep their defaults, the whole table.
    // If there are several values, each is checked and the last one counts.
    for (const QString& value : p.values(QStringLiteral("rows"))) {
        static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d+)$"));
        const auto m = range.match(value);
        if (!m.hasMatch())
            return p.wrongUse(QStringLiteral("bad value for --rows: ") + value);
        // The pattern lets through digits of any length, so toInt() can still fail on a number too
        // large for an int; ok1 and ok2 catch that.
        bool ok1 = false, ok2 = false;
        const int first = m.captured(1).toInt(&ok1), last = m.captured(2).toInt(&ok2);
        // Both ends are included and counted from 0, so with 8 series 0-7 is the widest range and
        // 0-8 is refused. The value has matched the pattern by now and holds no % that the second
        // arg() could take for a place holder.
        if (!ok1 || !ok2 || first > last || last >= total)
            return fail(
                QStringLiteral("--rows %1: the project has series 0-%2").arg(value).arg(total - 1));
        options.firstSeries = first;
        // Both ends count, hence the 1: 3-7 gives firstSeries 3 and seriesCount 5.
        options.seriesCount = last - first + 1;
    }
    const auto app = guiApplication();
    return writeReport(archiveReport(*archive, options), p.value(QStringLiteral("o")));
}

// Kind, fields and positions are parsed first; the upper bound of the positions and the
// completeness of the fields are checked once the project is loaded.
int writeProtocol(const Cli::Parsed& p) {
    if (const int rc = checkFileAndOutput(p))
        return rc;
    const bool log = p.isSet(QStringLiteral("log")), evd = p.isSet(QStringLiteral("evd")),
               ku = p.isSet(QStringLiteral("ku"));
    // Adding the flags catches none and several alike. The choice of kind below relies on it: with
    // exactly one set, neither log nor evd leaves only ku.
    if (int(log) + int(evd) + int(ku) != 1)
        return p.wrongUse(QStringLiteral("protocol needs exactly one of --log, --evd and --ku"));
    const ProtocolKind kind = log ? ProtocolKind::Log : evd ? ProtocolKind::Evd : ProtocolKind::Ku;
    const int lang = p.language();
    ProtocolFields fields;
    for (const QString& value : p.values(QStringLiteral("field"))) {
        const qsizetype eq = value.indexOf(u'=');
        // An index of -1 means no equals sign and 0 an empty key; both are refused, as is a key
        // that set() turns down. Only the first sign splits, so Post1=a=b stores "a=b" under
        // Post1.
        if (eq <= 0 || !fields.set(value.left(eq), value.mid(eq + 1)))
            return p.wrongUse(QStringLiteral("bad --field ") + value);
    }
    // Empty means not given, which keeps an explicit 0 apart from the default. The loop handles
    // both options through pointers to these two, and a later value replaces an earlier one.
    std::optional<int> first, last;
    for (auto [name, position] :
         {std::pair{QStringLiteral("first"), &first}, std::pair{QStringLiteral("last"), &last}})
        for (const QString& value : p.values(name)) {
            bool ok = false;
            const int k = value.toInt(&ok);
            if (!ok || k < 0)
                return p.wrongUse(QStringLiteral("bad value for --%1: %2").arg(name, value));
            *position = k;
        }
    int rc = 0;
    const QString file = p.argument(0);
    const auto archive = loadArchive(file, &rc);
    if (!archive)
        return rc;
    const int total = seriesTotal(*archive);
    if (total == 0)
        return fail(file + QStringLiteral(": the archive holds no records"));
    // The upper bound needs the loaded project: with 12 series the highest position is 11, and 12
    // is refused. Negative values were turned away during parsing.
    for (const std::optional<int>& k : {first, last})
        if (k && *k >= total)
            return fail(QStringLiteral("no series %1 (the project has %2)").arg(*k).arg(total));
    // Which fields are required depends on the kind. The message comes in the language chosen for
    // the document.
    if (!protocolFieldsComplete(kind, fields))
        return fail(protocolText(ProtocolText::RequiredFields, lang));
    // Kept in a variable so that it lives until writeReport() below has returned. With neither
    // position given and 12 series, the protocol covers 0 to 11.
    const auto app = guiApplication();
    return writeReport(
        protocolReport(*archive, kind, first.value_or(0), last.value_or(total - 1), fields, lang),
        p.value(QStringLiteral("o")));
}

Cli::Argument projectArgument() {
    return {QStringLiteral("FILE"), QStringLiteral("the project file")};
}

} // namespace

// Built once, on the first call, and alive until the program ends, so the reference can be kept.
// The option names here must match the strings writeArchiveReport() looks up.
const Cli::Command& reportCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("report"),
        .summary = QStringLiteral("the archive report (.pdf .html .txt .odt .csv .png .jpg .bmp, "
                                  "by OUT's extension)"),
        .arguments = {projectArgument()},
        .options =
            [] {
                // The lambda is there to append the shared requirement options, which come as a
                // list of their own.
                QList<Cli::Option> options{
                    outputOption(QStringLiteral(".pdf .html .txt .odt .csv .png .jpg .bmp")),
                    Cli::languageOption(),
                    {{QStringLiteral("rows")},
                     QStringLiteral("FIRST-LAST"),
                     QStringLiteral("print series positions FIRST to LAST, counted from 0 "
                                    "(default: the whole table)")},
                    {{QStringLiteral("acceptance")},
                     {},
                     QStringLiteral("the acceptance summary instead: the requirements, each "
                                    "lot's statistics and verdict, the failing and incomplete "
                                    "series (its .csv: the lots' statistics)")}};
                options << RequirementOptions::options();
                return options;
            }(),
        .details = QStringLiteral(
            "The archive report: the series table as a landscape report, as the program's "
            "preview shows it; with acceptance requirements (those the project stores, each "
            "overridden by its option as for verdict) it ends in a column with each series' "
            "verdict. --acceptance writes the acceptance summary instead, which needs a "
            "requirement. The creation time printed is SOURCE_DATE_EPOCH when that is set."),
        .run = writeArchiveReport,
    };
    return c;
}

// Also a static built on first use. The three kinds are marked OneOf here, and writeProtocol()
// itself checks that exactly one is set; a new kind needs an entry here, a place in that sum and a
// branch in the choice after it.
const Cli::Command& protocolCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("protocol"),
        .summary = QStringLiteral("the measurement log or the Evd or Ku protocol"),
        .arguments = {projectArgument()},
        .options =
            {{{QStringLiteral("log")}, {}, QStringLiteral("the measurement log"), Cli::Use::OneOf},
             {{QStringLiteral("evd")}, {}, QStringLiteral("the Evd protocol"), Cli::Use::OneOf},
             {{QStringLiteral("ku")}, {}, QStringLiteral("the Ku protocol"), Cli::Use::OneOf},
             outputOption(QStringLiteral(".pdf .html .txt .odt .png .jpg .bmp")),
             {{QStringLiteral("first")},
              QStringLiteral("K"),
              QStringLiteral("the first series position, counted from 0 (default: the first "
                             "series)")},
             {{QStringLiteral("last")},
              QStringLiteral("K"),
              QStringLiteral("the last series position, counted from 0 (default: the last "
                             "series)")},
             Cli::languageOption(),
             {{QStringLiteral("field")},
              QStringLiteral("KEY=VALUE"),
              QStringLiteral("a field of the document's head; KEY is one of ObjectName FirmName "
                             "VrkSerNum Sertificat Post1 Post2 Initials1 Initials2 Length "
                             "Thickness Humydity EstimatedEvd EstimatedKu"),
              Cli::Use::Repeatable}},
        .details = QStringLiteral(
            "The measurement log or the Evd or Ku protocol over the series positions --first to "
            "--last, as the program's protocol window makes it. A list field not given counts as "
            "empty (\"...\"), and the protocols need every one; a document missing a required "
            "field fails with the window's message."),
        .run = writeProtocol,
    };
    return c;
}
