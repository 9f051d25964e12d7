#include "app/mainwindow/formlanguage.h"

#include "app/common/dialogs.h"

#include "app/common/helphook.h"
#include "i18n/messages.h"

#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <deque>
#include <utility>

TfrmLanguage* frmLanguage = nullptr;

namespace {
std::deque<int>& queuedChoices() {
    static std::deque<int> choices;
    return choices;
}
} // namespace

TfrmLanguage::TfrmLanguage(QWidget* parent, std::function<void(int language)> onChoose)
    : QDialog(parent), OnChoose(std::move(onChoose)) {
    frmLanguage = this;
    setObjectName(QStringLiteral("frmLanguage"));
    setWindowFlags(windowFlagsFor(QGuiApplication::platformName()));
    // Bilingual on purpose: the language is not known yet.
    setWindowTitle(QStringLiteral("Язык (Language)"));

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    RadioRus = new QRadioButton(QStringLiteral("Русский"), GroupBox);
    RadioRus->setObjectName(QStringLiteral("RadioRus"));
    RadioEng = new QRadioButton(QStringLiteral("English"), GroupBox);
    RadioEng->setObjectName(QStringLiteral("RadioEng"));

    auto* groupLayout = new QVBoxLayout(GroupBox);
    groupLayout->setContentsMargins(16, 12, 16, 12);
    groupLayout->addWidget(RadioRus);
    groupLayout->addWidget(RadioEng);

    // The desktop's language is the likely answer: it is checked and has the focus, so that
    // Enter (or OK) takes it at once.
    (defaultLanguage(QLocale::system()) == LangRussian ? RadioRus : RadioEng)->setChecked(true);
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonOk->setAutoDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(GroupBox);
    layout->addWidget(ButtonOk, 0, Qt::AlignRight);

    // clicked, not toggled: arrow keys move the check between the buttons without choosing;
    // a click on a button is a choice, as is OK or Enter with the checked one.
    connect(RadioRus, &QRadioButton::clicked, this, [this] { pick(LangRussian); });
    connect(RadioEng, &QRadioButton::clicked, this, [this] { pick(LangEnglish); });
    connect(ButtonOk, &QPushButton::clicked, this,
            [this] { pick(RadioRus->isChecked() ? LangRussian : LangEnglish); });
    setTabOrder(RadioRus, RadioEng);
    setTabOrder(RadioEng, ButtonOk);
    (RadioRus->isChecked() ? RadioRus : RadioEng)->setFocus();

    const QSize size = sizeHint().expandedTo(QSize(220, 0));
    setFixedSize(size);
    // Placed now, a dialog no longer centres itself over its parent: at first start the main
    // window is not on the screen yet, and the chooser would go where that window will be.
    centreOnScreen();
}

int TfrmLanguage::defaultLanguage(const QLocale& desktop) {
    return desktop.language() == QLocale::Russian ? LangRussian : LangEnglish;
}

void TfrmLanguage::centreOnScreen() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2,
         area.y() + (area.height() - frame.height()) / 2);
}

void TfrmLanguage::showEvent(QShowEvent* event) {
    // Only now is the frame known that the window system puts around the dialog.
    centreOnScreen();
    QDialog::showEvent(event);
}

Qt::WindowFlags TfrmLanguage::windowFlagsFor(const QString& platform) {
    const Qt::WindowFlags titleOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // On X11 a title bar without buttons is passed on as "allowed to move and resize" alone,
    // without saying which buttons to draw, and window managers that go by the drawn buttons
    // then give it minimize, maximize and close. Asking for close only spells both out.
    if (platform == u"xcb")
        return titleOnly | Qt::WindowCloseButtonHint;
    return titleOnly;
}

TfrmLanguage::~TfrmLanguage() {
    if (frmLanguage == this)
        frmLanguage = nullptr;
}

void TfrmLanguage::pick(int language) {
    if (Chosen != -1)
        return; // a second click while the dialog closes
    Chosen = language;
    if (OnChoose)
        OnChoose(language);
    accept();
}

void TfrmLanguage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("language.html"));
        event->accept();
        return;
    }
    // Enter takes the checked language wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        pick(RadioRus->isChecked() ? LangRussian : LangEnglish);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TfrmLanguage::choose(QWidget* parent, std::function<void(int language)> onChoose) {
    auto& queue = queuedChoices();
    if (!queue.empty()) {
        const int language = queue.front();
        queue.pop_front();
        if (language == LangRussian || language == LangEnglish) {
            if (onChoose)
                onChoose(language);
            return language;
        }
        return -1;
    }
    if (Dialogs::isNonInteractive())
        return -1; // nobody to ask: as if closed without a choice
    TfrmLanguage dialog(parent, std::move(onChoose));
    dialog.exec();
    return dialog.chosen();
}

void TfrmLanguage::queueChoice(int language) {
    queuedChoices().push_back(language);
}
