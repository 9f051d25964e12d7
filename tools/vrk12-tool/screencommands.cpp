// `vrk12-tool screenshot`: the instrument's screen read as the screen window reads it, and
// saved as the framed picture the window saves.

#include "i18n/messages.h"
#include "ownoptions.h"
#include "screenimage/screenimage.h"
#include "session.h"
#include "toolmessages.h"
#include "usb/screenread.h"

#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace {

// The type the output's name asks for; PNG unless it ends exactly in ".bmp" or ".jpg".
ScreenFileType requestedType(const QString& output) {
    // The match is case-sensitive, so "shot.BMP" falls through both tests and becomes a PNG.
    if (output.endsWith(QLatin1String(".bmp")))
        return ScreenFileType::Bmp;
    if (output.endsWith(QLatin1String(".jpg")))
        return ScreenFileType::Jpg;
    return ScreenFileType::Png;
}

// Runs from the option check through the read to the saved file. A missing -o is refused before
// the session opens, so wrong use never reaches the instrument.
int screenshot(const Cli::Parsed& p) {
    const QString output = p.value(QStringLiteral("o"));
    if (output.isEmpty())
        return p.wrongUse(Cli::requirements(p.command()));
    const bool doubleSize = p.isSet(QStringLiteral("double"));
    LanguageFlag = p.language();

    const QString extension = screenFileExtension(requestedType(output));
    // The name can differ from the one given with -o, since the extension may be appended; from
    // here on `file` is the one used.
    const QString file = screenFileNameFor(output, extension);

    // The destructor closes the device and unloads the library on whichever return is taken below.
    Session session;
    if (const QString problem = session.open(); !problem.isEmpty())
        return fail(problem);

    // Progress goes to stderr, which leaves stdout to the written name. When stderr is redirected
    // the hooks stay empty, so no carriage returns end up in a log.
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
    // The reader hands over its commands one by one; each runs to its end on this thread before
    // the lambda returns.
    const ScreenReadEnd end = readScreen(
        screen, [&](const std::shared_ptr<UsbCommand>& c) { return session.run(c); }, hooks);
    // The progress line has no newline yet, so one is added to keep the error message off it.
    // failure() explains the last command run, as run() clears the texts each time; no other
    // command may come in between.
    if (end != ScreenReadEnd::Complete) {
        if (terminal)
            std::fputc('\n', stderr);
        return fail(session.failure(QStringLiteral("reading the screen")));
    }

    QString error;
    if (!writeScreenImage(framedScreenImage(screen, doubleSize), file, extension, &error))
        return fail(file + QStringLiteral(": cannot write: ") + error);
    const QByteArray written = file.toUtf8();
    // Prints the final name, extension included, so that a script can pick the picture up from
    // stdout.
    std::printf("%s\n", written.constData());
    return 0;
}

} // namespace

// The description is built on the first call and lives until the program ends, so callers may keep
// the reference.
const Cli::Command& screenshotCommand() {
    static const Cli::Command c{
        .name = QStringLiteral("screenshot"),
        .summary = QStringLiteral("the instrument's screen as a framed picture"),
        .options = {{{QStringLiteral("o")},
                     QStringLiteral("FILE"),
                     QStringLiteral("the picture to write: FILE ending in .bmp or .jpg gives a "
                                    "bitmap or a JPEG; any other name a PNG, with .png appended "
                                    "unless it ends in .png"),
                     Cli::Use::Required},
                    {{QStringLiteral("double")},
                     {},
                     QStringLiteral("twice the size: 488 x 648 pixels instead of 244 x 324")},
                    Cli::languageOption()},
        .details = QStringLiteral(
            "Reads the instrument's screen and writes it, framed as the program's screen window "
            "shows it. The written file's name is printed."),
        .run = screenshot,
    };
    return c;
}
