/*
 * Keeps the library's URL and its auto-add switch in the ini file, holds server passwords in
 * memory, and has the dialog that edits the two settings. open() ties these together for a window:
 * it parses the URL, tries the remembered password and asks for another while the server refuses
 * it. The dialog itself saves nothing; its caller takes settings() after OK and passes them to
 * write().
 */
#include "app/library/librarysettings.h"

#include "app/common/dialogs.h"
#include "i18n/messages.h"
#include "platform/inifile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace LibrarySettings {

namespace {

const QString Section = QString::fromUtf16(Library::SettingsSection);
const QString UrlKey = QString::fromUtf16(Library::SettingsUrlKey);
const QString AutoAddKey = QString::fromUtf16(Library::SettingsAutoAddKey);

// Only in memory, only for the run.
QHash<QString, QString>& passwords() {
    static QHash<QString, QString> kept;
    return kept;
}

// No value means cancelled, or a run without dialogs, and ends the asking in open(). An empty text
// confirmed with OK is an answer and is tried as a password.
std::optional<QString> askWithField(QWidget* parent, const QString& url) {
    if (Dialogs::isNonInteractive())
        return std::nullopt;
    QInputDialog dialog(parent);
    dialog.setWindowTitle(Dialogs::applicationTitle());
    dialog.setLabelText(
        Tr(u"Сервер библиотеки %1 просит пароль:", u"The library server %1 asks for a password:")
            .arg(url));
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Holds the function open() asks with, which setPasswordPrompt() can replace, so that open() also
// works without the input dialog.
PasswordPrompt& prompt() {
    static PasswordPrompt p = askWithField;
    return p;
}

} // namespace

Settings read(const IniFile& ini) {
    Settings s;
    s.url = ini.readString(Section, UrlKey, QString()).trimmed();
    // A missing or blank entry means the default database, so the URL returned here is never the
    // blank entry itself.
    if (s.url.isEmpty())
        s.url = Library::defaultUrl();
    // The switch counts as on until the ini file says otherwise.
    s.autoAdd = ini.readBool(Section, AutoAddKey, true);
    return s;
}

// The URL goes first, and when that fails the switch is not written. False can therefore also mean
// that only the URL was stored.
bool write(IniFile& ini, const Settings& settings) {
    return ini.writeString(Section, UrlKey, settings.url) &&
           ini.writeBool(Section, AutoAddKey, settings.autoAdd);
}

// An unknown URL gives an empty password. The key must be the text() of a parsed URL, as open()
// uses it; another spelling of the same address may not be found.
QString sessionPassword(const QString& urlText) {
    return passwords().value(urlText);
}

void setSessionPassword(const QString& urlText, const QString& password) {
    // An empty password is never stored: setting one forgets the URL.
    if (password.isEmpty())
        passwords().remove(urlText);
    else
        passwords().insert(urlText, password);
}

void forgetSessionPasswords() {
    passwords().clear();
}

bool wantsPassword(const Library::Error& error) {
    // Only a failure to open can be cured by a password; errors of other kinds are not searched
    // for these words.
    if (error.kind != Library::ErrorKind::CannotOpen)
        return false;
    // libpq's own words, whatever the program's language.
    const QString said = error.en + u' ' + error.ru;
    return said.contains(QLatin1String("no password supplied")) ||
           said.contains(QLatin1String("password authentication failed"));
}

void setPasswordPrompt(PasswordPrompt p) {
    // An empty function brings the normal input dialog back.
    prompt() = p ? std::move(p) : PasswordPrompt(askWithField);
}

// Returns the error of the last attempt, or none once the database is open. Without a parent
// nobody is asked, and the first error goes straight back to the caller.
Library::Error open(Library::Database& db, const QString& url, QWidget* parent) {
    const Library::UrlParse parsed = Library::parseUrl(url);
    if (!parsed.url)
        return db.open(url); // the library names what is wrong with it
    const QString key = parsed.url->text();
    Library::Error e = db.open(*parsed.url, sessionPassword(key));
    // Each refused password leads to another question, while any other error, such as a server
    // that cannot be reached, ends the loop. Typing a wrong password and then the right one asks
    // twice, and the second attempt clears e.
    while (e && parent && parsed.url->kind == Library::DatabaseUrl::Kind::Postgres &&
           wantsPassword(e)) {
        const std::optional<QString> typed = prompt()(parent, key);
        // Cancelling leaves e as it was, so the caller learns that the password was missing or
        // refused.
        if (!typed)
            break;
        e = db.open(*parsed.url, *typed);
        // Remembered only once it has opened the database, so a mistyped password is not kept for
        // the next call.
        if (!e)
            setSessionPassword(key, *typed);
    }
    return e;
}

} // namespace LibrarySettings

LibrarySettingsDialog::LibrarySettingsDialog(const LibrarySettings::Settings& settings,
                                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("LibrarySettingsDialog"));
    setWindowTitle(Tr(u"Настройки библиотеки", u"Library settings"));
    editUrl = new QLineEdit(settings.url, this);
    editUrl->setObjectName(QStringLiteral("editUrl"));
    editUrl->setMinimumWidth(420);
    editUrl->setToolTip(Tr(u"sqlite:ПУТЬ или postgresql://пользователь@сервер:порт/база",
                           u"sqlite:PATH or postgresql://user@host:port/database"));
    btnDefault = new QPushButton(Tr(u"По &умолчанию", u"&Default"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    // Buttons in a dialog are auto-default unless told otherwise; this keeps Enter in the URL
    // field from putting the default URL back.
    btnDefault->setAutoDefault(false);
    checkAutoAdd = new QCheckBox(Tr(u"Д&обавлять в библиотеку после сохранения и чтения",
                                    u"&Add to the library after every save and download"),
                                 this);
    checkAutoAdd->setObjectName(QStringLiteral("checkAutoAdd"));
    checkAutoAdd->setChecked(settings.autoAdd);
    auto* hint = new QLabel(Tr(u"Пароль сервера PostgreSQL берётся из ~/.pgpass (PGPASSFILE) или "
                               u"спрашивается и помнится только до выхода из программы.",
                               u"A PostgreSQL password is read from ~/.pgpass (PGPASSFILE) or "
                               u"asked for and kept only until the program ends."),
                            this);
    hint->setWordWrap(true);
    labelProblem = new QLabel(this);
    labelProblem->setObjectName(QStringLiteral("labelProblem"));
    labelProblem->setWordWrap(true);
    QFont bold = labelProblem->font();
    bold.setBold(true);
    labelProblem->setFont(bold);
    // Stays hidden until accept() finds a URL it cannot parse.
    labelProblem->hide();
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr(u"ОК", u"OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr(u"Отмена", u"Cancel"));

    auto* label = new QLabel(Tr(u"&База данных:", u"&Database:"), this);
    // The field sits in a nested layout, for which the form sets no buddy itself; without this the
    // label's shortcut would not reach the field.
    label->setBuddy(editUrl);
    auto* row = new QHBoxLayout;
    row->addWidget(editUrl, 1);
    row->addWidget(btnDefault);
    auto* form = new QFormLayout;
    form->addRow(label, row);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(checkAutoAdd);
    layout->addWidget(labelProblem);
    layout->addWidget(buttons);
    setTabOrder(editUrl, btnDefault);
    setTabOrder(btnDefault, checkAutoAdd);
    setTabOrder(checkAutoAdd, buttons);

    // Changes only the field; the default takes effect when the dialog is accepted and its
    // settings are saved.
    connect(btnDefault, &QPushButton::clicked, this,
            [this] { editUrl->setText(Library::defaultUrl()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &LibrarySettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LibrarySettingsDialog::reject);
}

LibrarySettings::Settings LibrarySettingsDialog::settings() const {
    LibrarySettings::Settings s;
    s.url = editUrl->text().trimmed();
    // The same rule as in read(): a blank field stands for the default database.
    if (s.url.isEmpty())
        s.url = Library::defaultUrl();
    s.autoAdd = checkAutoAdd->isChecked();
    return s;
}

void LibrarySettingsDialog::accept() {
    const QString text = editUrl->text().trimmed();
    // A blank field passes, as settings() turns it into the default URL. Other text must parse,
    // but the database is not opened here, so a wrong path or server shows only on first use.
    if (!text.isEmpty()) {
        const Library::UrlParse parsed = Library::parseUrl(text);
        if (!parsed.url) {
            labelProblem->setText(LanguageFlag == LangEnglish ? parsed.errorEn : parsed.errorRu);
            labelProblem->show();
            editUrl->setFocus();
            // Returning without the base class's accept() keeps the dialog open, with the reason
            // shown and the field ready for correction.
            return;
        }
    }
    QDialog::accept();
}
