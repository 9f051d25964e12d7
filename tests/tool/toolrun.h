#pragma once
// Runs the built vrk12-tool (VRK12_TOOL) as a user runs it, in a UTF-8 C locale.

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

inline ToolRun runTool(const QStringList& args,
                       const std::vector<std::pair<QString, QString>>& environment = {},
                       int timeoutMs = 120000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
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
