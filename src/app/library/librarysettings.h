#pragma once
// Where the library lives and whether saves and downloads go into it: section "Library" of the
// program's settings file, the small dialog that edits it, and the connection the windows open
// with it. A PostgreSQL password is never written anywhere: libpq reads ~/.pgpass or
// PGPASSFILE itself, and one the user types when the server asks is kept in this process's
// memory for the run only.

#include "library/library.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class IniFile;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace LibrarySettings {

struct Settings {
    QString url;         // as stored, or Library::defaultUrl() when none is
    bool autoAdd = true; // "Add to the library" after every save and download
};

Settings read(const IniFile& ini);
// Writes both keys; false when the file could not be written.
bool write(IniFile& ini, const Settings& settings);

// The password typed for a URL during this run; empty when none was.
QString sessionPassword(const QString& urlText);
void setSessionPassword(const QString& urlText, const QString& password);
void forgetSessionPasswords();

// Whether the server refused the connection for want of a (right) password.
bool wantsPassword(const Library::Error& error);

// How the password is asked: the URL's text in, the password or nothing for Cancel out. The
// default shows a password field over `parent`; tests put their own answer here.
using PasswordPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& url)>;
void setPasswordPrompt(PasswordPrompt prompt);

// Opens the library at `url` with the run's password for it. When the server wants a
// password it did not get and `parent` is given, asks for one (until it works or the user
// cancels) and keeps a working one for the run.
Library::Error open(Library::Database& db, const QString& url, QWidget* parent);

} // namespace LibrarySettings

// The dialog of the library's settings: the database URL (with a button that brings back the
// default SQLite file) and the switch "Add to the library". OK keeps an URL only when it can
// be read; a bad one is named in the dialog, which stays open.
class LibrarySettingsDialog : public QDialog {
    Q_OBJECT

public:
    LibrarySettingsDialog(const LibrarySettings::Settings& settings, QWidget* parent);
    LibrarySettings::Settings settings() const;

    QLineEdit* editUrl = nullptr;
    QPushButton* btnDefault = nullptr;
    QCheckBox* checkAutoAdd = nullptr;
    QLabel* labelProblem = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void accept() override;
};
