#pragma once
// A main window in folders of its own: program, documents and the system's temporary folder
// all live in one temporary folder, and no box or dialog ever waits for a person.

#include "app/common/accesskeys.h"
#include "app/common/dialogs.h"
#include "app/mainwindow/formmain.h"
#include "i18n/messages.h"
#include "model/projectfile.h"
#include "model/series.h"
#include "model/synth.h"
#include "platform/inifile.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <csignal>
#include <initializer_list>
#include <memory>
#include <sys/resource.h>

struct SettingLine {
    QString section, key, value;
};

class AppFixture {
public:
    AppFixture() {
        Dialogs::setNonInteractive(true);
        // Exit closes the main window; here that must not end the test's application.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        LanguageFlag = LangRussian;
        QDir(dir.path()).mkpath("program");
        QDir(dir.path()).mkpath("documents");
        QDir(dir.path()).mkpath("tmp");
    }

    QString path(const QString& name) const { return dir.path() + '/' + name; }

    std::unique_ptr<TForm1> start() {
        TForm1::Options o;
        o.programFolder = path("program/");
        o.documentsFolder = path("documents/");
        o.systemTempFolder = path("tmp");
        auto w = std::make_unique<TForm1>(o);
        w->FormCreate();
        w->show();
        return w;
    }

    // An English window that has opened `project` through its Open dialog.
    std::unique_ptr<TForm1> startEnglishAndOpen(const QString& project) {
        writeSettings({{"Config", "LangId", "Eng"}});
        auto w = start();
        Dialogs::queueFileName(project);
        w->AOpen->trigger();
        return w;
    }

    void writeSettings(std::initializer_list<SettingLine> lines) {
        IniFile ini(path("documents/VRK-12.ini"));
        ini.load();
        for (const auto& l : lines)
            ini.writeString(l.section, l.key, l.value);
    }

    IniFile settings() const {
        IniFile ini(path("documents/VRK-12.ini"));
        ini.load();
        return ini;
    }

    QString synthProject(const QString& name, int records, uint64_t seed, bool comments = false) {
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, records, seed);
        const QString file = path(name);
        writeProjectFile(file, *a, comments ? synthesizeComments(*a, seed) : QByteArray());
        return file;
    }

    QTemporaryDir dir;
};

inline void recalcAll(Archive& a) {
    for (uint32_t k = 0; k < a.SeriesCount; ++k)
        recalcSeries(a, int(k));
}

// Lets every file this process writes stop growing at `bytes`, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};
