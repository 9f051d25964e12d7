// `vrk12-tool screenshot`: the instrument's screen read as the screen window reads it, and
// saved as the framed picture the window saves.

#include "messages.h"
#include "ownoptions.h"
#include "screenimage.h"
#include "screenread.h"
#include "session.h"
#include "toolmessages.h"

#include <QFileInfo>
#include <QLocale>

#include <cstdio>

#include <unistd.h>

namespace {

const char* const ScreenshotUsage =
    "usage: vrk12-tool screenshot -o FILE [--double] [--lang ru|en]\n"
    "  Reads the instrument's screen and writes it, framed as the program's screen window\n"
    "  shows it: 244 x 324 pixels, or 488 x 648 with --double. FILE ending in .bmp or .jpg\n"
    "  gives a bitmap or a JPEG; any other name a PNG, with .png appended unless it ends in\n"
    "  .png. The written file's name is printed.\n";

int screenshotUsage(bool asked) {
    std::fputs(ScreenshotUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

int wrongUse(const QString& why) {
    fail(QStringLiteral("screenshot: ") + why);
    return screenshotUsage(false);
}

// The type the output's name asks for; PNG unless it ends exactly in ".bmp" or ".jpg".
ScreenFileType requestedType(const QString& output) {
    if (output.endsWith(QLatin1String(".bmp")))
        return ScreenFileType::Bmp;
    if (output.endsWith(QLatin1String(".jpg")))
        return ScreenFileType::Jpg;
    return ScreenFileType::Png;
}

} // namespace

int screenshotCommand(const QStringList& args) {
    QString output;
    QString lang;
    bool doubleSize = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"-h" || a == u"--help")
            return screenshotUsage(true);
        if (a == u"--double") {
            doubleSize = true;
        } else if (a == u"-o" || a == u"--lang") {
            if (i + 1 >= args.size())
                return wrongUse(a + QStringLiteral(" needs a value"));
            const QString value = args[++i];
            if (a == u"-o") {
                output = value;
            } else if (value == u"ru" || value == u"en") {
                lang = value;
            } else {
                return wrongUse(QStringLiteral("bad value for --lang: ") + value);
            }
        } else {
            return wrongUse(QStringLiteral("unexpected argument ") + a);
        }
    }
    if (output.isEmpty())
        return wrongUse(QStringLiteral("needs -o FILE"));
    if (lang.isEmpty())
        LanguageFlag = QLocale::system().language() == QLocale::Russian ? LangRussian : LangEnglish;
    else
        LanguageFlag = lang == u"ru" ? LangRussian : LangEnglish;

    const QString extension = screenFileExtension(requestedType(output));
    const QString file = screenFileNameFor(output, extension);

    Session session;
    if (const QString problem = session.open(); !problem.isEmpty())
        return fail(problem);

    const bool terminal = isatty(fileno(stderr)) != 0;
    ScreenReadHooks hooks;
    if (terminal) {
        hooks.line = [](int line) {
            std::fprintf(stderr, "\rreading the screen: line %3d of %d", line, ScreenHeight);
            std::fflush(stderr);
        };
        hooks.finished = [] { std::fputc('\n', stderr); };
    }
    // The lines of a broken read are not the instrument's screen: nothing is written then.
    QByteArray screen(ScreenBufferBytes, '\0');
    const ScreenReadEnd end = readScreen(
        screen, [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); }, hooks);
    if (end != ScreenReadEnd::Complete) {
        if (terminal)
            std::fputc('\n', stderr);
        return fail(session.failure(QStringLiteral("reading the screen")));
    }

    QString error;
    if (!writeScreenImage(framedScreenImage(screen, doubleSize), file, extension, &error))
        return fail(file + QStringLiteral(": cannot write: ") + error);
    const QByteArray written = file.toUtf8();
    std::printf("%s\n", written.constData());
    return 0;
}
