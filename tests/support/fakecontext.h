#pragma once
// A WindowContext without a main window: a plain parent window, a settings file and a
// documents folder in a temporary folder, a project document of its own, a project lock, and a
// UserInterface that remembers what it was told ("status:...", "warning:...").

#include "app/common/projectlock.h"
#include "app/common/windowcontext.h"
#include "model/projectdocument.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

struct RecordingUserInterface : UserInterface {
    QStringList calls;
    bool answer = false;
    void status(const QString& text) override { calls << "status:" + text; }
    void history(const QString& text) override { calls << "history:" + text; }
    void error(const QString& text) override { calls << "error:" + text; }
    void progress(int, int, bool) override {}
    void warning(const QString& text) override { calls << "warning:" + text; }
    bool question(const QString& text, bool, Look) override {
        calls << "question:" + text;
        return answer;
    }
};

class FakeContext : public WindowContext {
public:
    FakeContext() {
        QDir(dir.path()).mkpath(QStringLiteral("Documents"));
        settingsFile.setFileName(dir.filePath(QStringLiteral("settings.ini")));
        parent.resize(400, 300);
    }
    QWidget* window() override { return &parent; }
    UserInterface& ui() override { return recording; }
    IniFile& settings() override { return settingsFile; }
    QString documentsFolder() const override { return dir.filePath(QStringLiteral("Documents/")); }
    ProjectDocument& document() override { return project; }
    ProjectLock& projectLock() override { return lock; }
    void beginCancellableRead() override { ++readsOffered; }
    void endCancellableRead() override { --readsOffered; }
    bool readCancelRequested() const override { return cancelRequested; }
    bool openProjectAt(const QString& path, int seriesIndex) override {
        openedProjects << OpenedProject{path, seriesIndex};
        return openAnswer;
    }

    QTemporaryDir dir;
    QWidget parent;
    RecordingUserInterface recording;
    IniFile settingsFile;
    ProjectDocument project;
    ProjectLock lock;
    int readsOffered = 0;
    bool cancelRequested = false;
    struct OpenedProject {
        QString path;
        int seriesIndex = 0;
        bool operator==(const OpenedProject&) const = default;
    };
    QList<OpenedProject> openedProjects; // what openProjectAt was asked, in order
    bool openAnswer = true;
};
