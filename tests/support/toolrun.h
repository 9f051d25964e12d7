#pragma once
// Runs the built vrk12-tool (VRK12_TOOL) as a user runs it: in the locale the suite runs under
// (VRK12_TEST_LOCALE, e.g. ru_RU.UTF-8 with its decimal comma), else in a UTF-8 C locale.

#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct ToolRun {
    int exitCode = -1; // -2: crashed or did not end in time
    QString out, err;
};

inline QString toolLocale() {
    const QString locale = qEnvironmentVariable("VRK12_TEST_LOCALE");
    return locale.isEmpty() ? QStringLiteral("C.UTF-8") : locale;
}

// The decimal separator the tool writes in that locale.
inline QChar toolDecimalSeparator() {
    const QString locale = toolLocale();
    return locale.startsWith(QLatin1String("C."))
               ? QChar(u'.')
               : QLocale(locale.section(u'.', 0, 0)).decimalPoint().at(0);
}

inline ToolRun runTool(const QStringList& args,
                       const std::vector<std::pair<QString, QString>>& environment = {},
                       int timeoutMs = 120000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", toolLocale());
    env.insert("LANG", toolLocale());
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(VRK12_TOOL, args);
    const bool ended = p.waitForFinished(timeoutMs);
    ToolRun r;
    r.exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
