// vrk12-tool: the measurement core from the command line, for scripts and for checking
// project files from outside the program.

#include "archive.h"
#include "comments.h"
#include "cp1251.h"
#include "inifile.h"
#include "instrumentcommands.h"
#include "messages.h"
#include "ownoptions.h"
#include "projectconverter.h"
#include "projectfile.h"
#include "resulttables.h"
#include "synth.h"
#include "toolmessages.h"

#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

const char* const Usage =
    "usage: vrk12-tool COMMAND ...\n"
    "  check FILE                          verify a project file; prints ok\n"
    "  info FILE                           record and series counts, name tables, comments\n"
    "  series FILE [--lang ru|en]          the series table\n"
    "  drops FILE INDEX [--lang ru|en]     the drops table of series INDEX (0-based)\n"
    "  curves FILE INDEX --force|--displacement [--lang ru|en]\n"
    "                                      curve data of every drop of series INDEX\n"
    "  comments FILE                       one line per comment: series number, tab, text\n"
    "  synth -o FILE --records N [--seed S] [--comments]\n"
    "                                      write a synthetic project\n"
    "  convert FILE.vrk [-o OUT] [--lang ru|en]\n"
    "                                      convert a smartphone project into a project file\n"
    "                                      (OUT defaults to FILE.vrk12; an existing OUT is\n"
    "                                      overwritten)\n"
    "  download -o FILE [--lang ru|en]     read the instrument's archive into a project file\n"
    "  dump [--eeprom FILE] [--flash FILE] [--lang ru|en]\n"
    "                                      copy the instrument's EEPROM and/or Flash into files\n"
    "  report FILE -o OUT [--lang ru|en] [--rows FIRST-LAST]\n"
    "                                      the archive report (.pdf .html .txt .odt .csv .png\n"
    "                                      .jpg .bmp, by OUT's extension)\n"
    "  protocol FILE --log|--evd|--ku -o OUT [--first K] [--last K] [--lang ru|en]\n"
    "           [--field KEY=VALUE]...     the measurement log or the Evd or Ku protocol\n"
    "  names read -o FILE.NamesVrk | names write FILE.NamesVrk\n"
    "                                      the instrument's soil and object names\n"
    "  coefku read -o FILE.CoefKuVrk | coefku write FILE.CoefKuVrk\n"
    "                                      the instrument's Ku coefficients\n"
    "  screenshot -o FILE [--double] [--lang ru|en]\n"
    "                                      the instrument's screen as a framed picture\n"
    "  points FILE -o OUT [--lang ru|en]   the series with a position as measuring points\n"
    "                                      (.geojson .json .kml, by OUT's extension)\n"
    "COMMAND --help tells more of report, protocol, points, names, coefku and screenshot.\n"
    "The instrument commands use the USB library named by VRK12_LIBUSB (default\n"
    "libusb-0.1.so.4).\n";

void out(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

int usage() {
    std::fputs(Usage, stderr);
    return 2;
}

struct Args {
    QStringList positional;
    QString lang;
    QString output;
    QString eeprom, flash;
    std::optional<long long> records;
    std::optional<unsigned long long> seed;
    bool comments = false, force = false, displacement = false;
};

std::optional<Args> parse(const QStringList& argv, QString* error) {
    Args a;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& s = argv[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= argv.size()) {
                *error = s + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            return argv[++i];
        };
        if (s == u"--lang" || s == u"-o" || s == u"--records" || s == u"--seed" ||
            s == u"--eeprom" || s == u"--flash") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            bool ok = true;
            if (s == u"--lang") {
                a.lang = *v;
                ok = a.lang == u"ru" || a.lang == u"en";
            } else if (s == u"-o") {
                a.output = *v;
            } else if (s == u"--eeprom") {
                a.eeprom = *v;
            } else if (s == u"--flash") {
                a.flash = *v;
            } else if (s == u"--records") {
                a.records = v->toLongLong(&ok);
            } else {
                a.seed = v->toULongLong(&ok);
            }
            if (!ok) {
                *error = QStringLiteral("bad value for %1: %2").arg(s, *v);
                return std::nullopt;
            }
        } else if (s == u"--comments") {
            a.comments = true;
        } else if (s == u"--force") {
            a.force = true;
        } else if (s == u"--displacement") {
            a.displacement = true;
        } else if (s.startsWith(u'-') && s.size() > 1) {
            *error = QStringLiteral("unknown option ") + s;
            return std::nullopt;
        } else {
            a.positional << s;
        }
    }
    return a;
}

int language(const Args& a) {
    if (a.lang == u"ru")
        return LangRussian;
    if (a.lang == u"en")
        return LangEnglish;
    return QLocale::system().language() == QLocale::Russian ? LangRussian : LangEnglish;
}

struct Loaded {
    std::unique_ptr<Archive> archive;
    ProjectReadResult result;
};

std::optional<Loaded> load(const QString& path, int* exitCode) {
    Loaded l;
    l.archive = std::make_unique<Archive>();
    l.result = readProjectFile(path, *l.archive);
    if (!l.result.ok()) {
        *exitCode = fail(path + QStringLiteral(": ") + projectReadErrorText(l.result));
        return std::nullopt;
    }
    return l;
}

std::optional<int> seriesIndex(const Args& a, const Archive& ar, int* exitCode) {
    bool ok = false;
    const int k = a.positional.value(2).toInt(&ok);
    if (!ok || k < 0 || uint32_t(k) >= ar.SeriesCount) {
        *exitCode = fail(QStringLiteral("no series %1 (the project has %2)")
                             .arg(a.positional.value(2))
                             .arg(ar.SeriesCount));
        return std::nullopt;
    }
    return k;
}

QString joinRow(const auto& cells) {
    QStringList list;
    for (const QString& c : cells)
        list << c;
    return list.join(u'\t');
}

QString nameTableLine(const uint8_t* table) {
    QStringList names;
    for (int e = 0; e < NameEntries; ++e)
        names << Cp1251::decodeField(table + e * NameEntrySize, NameEntrySize);
    return names.join(QStringLiteral(" | "));
}

int cmdCheck(const Args&, const Loaded&) {
    out(QStringLiteral("ok"));
    return 0;
}

int cmdInfo(const Args&, const Loaded& project) {
    const Archive& ar = *project.archive;
    out(QStringLiteral("records\t%1").arg(ar.RecordCount));
    out(QStringLiteral("series\t%1").arg(ar.SeriesCount));
    out(QStringLiteral("soil names\t") + nameTableLine(ar.SoilNames));
    out(QStringLiteral("object names\t") + nameTableLine(ar.ObjectNames));
    out(QStringLiteral("comments\t%1")
            .arg(project.result.comments.isEmpty()
                     ? QStringLiteral("no")
                     : QStringLiteral("yes (%1 bytes)").arg(project.result.comments.size())));
    return 0;
}

int cmdSeries(const Args& a, const Loaded& project) {
    const int lang = language(a);
    for (const auto& row : table1Headers(lang))
        out(joinRow(row));
    for (uint32_t k = 0; k < project.archive->SeriesCount; ++k)
        out(joinRow(table1Row(*project.archive, int(k), lang)));
    return 0;
}

int cmdDrops(const Args& a, const Loaded& project) {
    int rc = 0;
    const auto k = seriesIndex(a, *project.archive, &rc);
    if (!k)
        return rc;
    const auto labels = table2Labels(language(a));
    const int drops = table2DropCount(*project.archive, *k);
    std::vector<std::array<QString, Table2Rows>> columns;
    for (int j = 1; j <= drops; ++j)
        columns.push_back(table2Column(*project.archive, *k, j));
    for (int row = 0; row < Table2Rows; ++row) {
        QStringList cells{labels[size_t(row)]};
        for (const auto& c : columns)
            cells << c[size_t(row)];
        out(cells.join(u'\t'));
    }
    return 0;
}

int cmdCurves(const Args& a, const Loaded& project) {
    if (a.force == a.displacement)
        return fail(QStringLiteral("curves needs exactly one of --force and --displacement"));
    int rc = 0;
    const auto k = seriesIndex(a, *project.archive, &rc);
    if (!k)
        return rc;
    const auto lines = curveDataLines(
        *project.archive, *k, a.force ? CurveKind::Force : CurveKind::Displacement, language(a));
    for (const QString& line : lines)
        out(line);
    return 0;
}

int cmdComments(const Args&, const Loaded& project) {
    IniFile ini;
    ini.loadFromBytes(project.result.comments);
    const QString section = QString::fromUtf16(CommentSection);
    for (const QString& key : ini.keys(section)) {
        QString text = OneToCRLF(ini.readString(section, key));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        text.replace(u'\n', QStringLiteral("\\n"));
        out(key + u'\t' + text);
    }
    return 0;
}

int cmdSynth(const Args& a, const Loaded&) {
    if (a.output.isEmpty() || !a.records)
        return fail(QStringLiteral("synth needs -o FILE and --records N"));
    if (*a.records < 0 || *a.records > MaxRecords)
        return fail(QStringLiteral("--records must be 0..%1").arg(MaxRecords));
    const uint64_t seed = a.seed.value_or(1);
    auto archive = std::make_unique<Archive>();
    synthesizeArchive(*archive, int(*a.records), seed);
    const QByteArray comments = a.comments ? synthesizeComments(*archive, seed) : QByteArray();
    QString error;
    if (!writeProjectFile(a.output, *archive, comments, &error))
        return fail(a.output + QStringLiteral(": cannot write: ") + error);
    return 0;
}

// The converter's window on a terminal: status texts and warnings on stderr, the progress
// only where someone watches, an existing output simply overwritten (there is nobody to ask).
class TerminalConverterHost : public ConverterHost {
public:
    explicit TerminalConverterHost(Archive& archive) : archive_(archive) {}

    QStringList messages;

    void closeProject() override {}
    bool askOverwrite(const QString&) override { return true; }
    void status(const QString& text) override {
        endProgressLine();
        line(text);
    }
    void message(const QString& text) override { messages << text; }
    void progress(int position, bool visible) override {
        if (!tty_)
            return;
        if (!visible) {
            endProgressLine();
            return;
        }
        if (position != shown_) {
            std::fprintf(stderr, "\r%3d%%", position);
            std::fflush(stderr);
            shown_ = position;
        }
    }
    void clearPanel1() override {}
    void processEvents() override {}
    QString temporaryFolder() override {
        if (!temp_)
            temp_.emplace();
        return temp_->isValid() ? temp_->path() + u'/' : QString();
    }
    bool saveArchive(const Archive& archive, const QString& path) override {
        QString error;
        if (writeProjectFile(path, archive, QByteArray(), &error))
            return true;
        messages << path + QStringLiteral(": cannot write: ") + error;
        return false;
    }

private:
    void line(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    void endProgressLine() {
        if (shown_ >= 0)
            std::fputs("\r     \r", stderr);
        shown_ = -1;
    }

    Archive& archive_;
    std::optional<QTemporaryDir> temp_;
    const bool tty_ = isatty(fileno(stderr)) != 0;
    int shown_ = -1;
};

QString scannerFailure(int result) {
    switch (result) {
    case ConvResult::ShortRead:
        return QStringLiteral("the document could not be read to its end");
    case ConvResult::EndOfDocument:
        return QStringLiteral("the document has no series list or ends inside a series");
    case ConvResult::BadNumber:
        return QStringLiteral("a value in the document is not a number");
    default:
        return QStringLiteral("the document is not laid out as the phone writes it");
    }
}

int cmdConvert(const Args& a, const Loaded&) {
    const QString input = a.positional.value(1);
    if (!QFileInfo(input).isFile())
        return fail(input + QStringLiteral(": no such file"));
    const QString output = a.output.isEmpty() ? input + QStringLiteral("12") : a.output;
    LanguageFlag = language(a);
    auto archive = std::make_unique<Archive>();
    TerminalConverterHost host(*archive);
    TProjectConverter converter(*archive, host);
    const QString written = converter.Convert(input, output);
    if (written.isEmpty()) {
        if (!host.messages.isEmpty())
            return fail(input + QStringLiteral(": ") + host.messages.last());
        return fail(input + QStringLiteral(": ") + scannerFailure(converter.lastParserResult()));
    }
    for (const QString& m : host.messages)
        fail(QStringLiteral("warning: ") + m);
    out(written);
    return 0;
}

int cmdDownload(const Args& a, const Loaded&) {
    if (a.output.isEmpty())
        return fail(QStringLiteral("download needs -o FILE"));
    LanguageFlag = language(a);
    return downloadArchive(a.output);
}

int cmdDump(const Args& a, const Loaded&) {
    if (a.eeprom.isEmpty() && a.flash.isEmpty())
        return fail(QStringLiteral("dump needs --eeprom FILE, --flash FILE or both"));
    LanguageFlag = language(a);
    return dumpMemories(a.eeprom, a.flash);
}

} // namespace

int main(int argc, char** argv) {
    QStringList argList;
    for (int i = 1; i < argc; ++i)
        argList << QString::fromLocal8Bit(argv[i]);
    if (argList.isEmpty() || argList[0] == u"-h" || argList[0] == u"--help") {
        std::fputs(Usage, argList.isEmpty() ? stderr : stdout);
        return argList.isEmpty() ? 2 : 0;
    }
    // Commands with options of their own parse them themselves.
    static const struct {
        const char16_t* name;
        int (*run)(const QStringList& args);
    } ownOptions[] = {
        {u"report", reportCommand}, {u"protocol", protocolCommand},     {u"names", namesCommand},
        {u"coefku", coefkuCommand}, {u"screenshot", screenshotCommand}, {u"points", pointsCommand},
    };
    for (const auto& c : ownOptions)
        if (argList[0] == QStringView(c.name))
            return c.run(argList.mid(1));

    QString error;
    const auto args = parse(argList, &error);
    if (!args) {
        fail(error);
        return usage();
    }
    const QString cmd = args->positional.value(0);
    struct Command {
        const char16_t* name;
        int minArgs;
        int (*run)(const Args&, const Loaded&);
        bool readsProject;
    };
    static const Command commands[] = {
        {u"check", 2, cmdCheck, true},        {u"info", 2, cmdInfo, true},
        {u"series", 2, cmdSeries, true},      {u"drops", 3, cmdDrops, true},
        {u"curves", 3, cmdCurves, true},      {u"comments", 2, cmdComments, true},
        {u"synth", 1, cmdSynth, false},       {u"convert", 2, cmdConvert, false},
        {u"download", 1, cmdDownload, false}, {u"dump", 1, cmdDump, false},
    };
    for (const Command& c : commands) {
        if (cmd != QStringView(c.name))
            continue;
        if (args->positional.size() < c.minArgs)
            return usage();
        if (!c.readsProject)
            return c.run(*args, Loaded{});
        int rc = 0;
        const auto project = load(args->positional.value(1), &rc);
        return project ? c.run(*args, *project) : rc;
    }
    fail(QStringLiteral("unknown command ") + cmd);
    return usage();
}
