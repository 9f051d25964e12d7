#pragma once
// A main window for the benchmarks: settings, documents and temporary folders inside `folder`,
// a 1280 × 800 window in the given language ("Rus" or "Eng"), shown, no dialogs.

#include "dialogs.h"
#include "formmain.h"
#include "inifile.h"

#include <QApplication>
#include <QDir>

#include <memory>

inline std::unique_ptr<TForm1> startBenchWindow(const QString& folder, const QString& langId) {
    Dialogs::setNonInteractive(true);
    QDir(folder).mkpath(QStringLiteral("documents"));
    IniFile settings(folder + QStringLiteral("/documents/VRK-12.ini"));
    settings.writeString(QStringLiteral("Config"), QStringLiteral("LangId"), langId);
    settings.writeInteger(QStringLiteral("FormMain"), QStringLiteral("Width"), 1280);
    settings.writeInteger(QStringLiteral("FormMain"), QStringLiteral("Height"), 800);
    TForm1::Options o;
    o.programFolder = folder + QStringLiteral("/");
    o.documentsFolder = folder + QStringLiteral("/documents/");
    o.systemTempFolder = folder;
    auto form = std::make_unique<TForm1>(o);
    form->FormCreate();
    form->show();
    QApplication::processEvents();
    return form;
}
