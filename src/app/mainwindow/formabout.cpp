/*
 * Builds the fixed-size box with the program's name, version and contacts, and opens the web site
 * or a mail when one of its links is clicked. The constructor first lays out the widgets with
 * Russian captions, then FormCreate puts in the texts of the current language, the version and the
 * maker's notice. A language change while the box exists runs FormCreate again, so that method may
 * only set texts and must not create widgets. Clicks on the labels arrive through eventFilter,
 * which hands them to the two click methods.
 */
#include "app/mainwindow/formabout.h"

#include "app/common/desktop.h"
#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/icons.h"
#include "buildconfig.h"
#include "i18n/messages.h"
#include "platform/versioninfo.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name is the handle by which style sheets and findChild reach the label; it is read as
// Latin-1, so keep it to plain ASCII.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Web and mail entries look like links in a browser and react to a click anywhere on them.
void makeLink(QLabel* label) {
    // Font and palette are changed as copies and set back, so only this label differs from its
    // neighbours.
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // The look's link colour: plain blue is unreadable on the dark skins.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    // CustomizeWindowHint drops the default title bar buttons, so the title and the close button
    // have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Nothing can grow beyond this size: a longer text has to wrap or fit the space the layouts
    // leave it.
    setFixedSize(324, 274);
    // An exception from either step goes to reportException. The order matters, since FormCreate
    // writes to labels that buildWidgets makes.
    try {
        buildWidgets();
        FormCreate();
    } catch (...) {
        reportException("AboutBox::FormCreate");
    }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::buildWidgets() {
    // The designed texts are the Russian ones; FormCreate replaces them.
    setWindowTitle(Msg(MsgId::ActionAbout, LangRussian));

    // Widgets get the dialog or the panel as parent, and Qt deletes them with it, which is why the
    // destructor has nothing to do.
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setLineWidth(2);

    ProgramIcon = makeLabel(Panel, "ProgramIcon");
    ProgramIcon->setPixmap(appIcon("program").pixmap(32, 32));
    ProgramIcon->setFixedSize(32, 32);
    ProgramIcon->setCursor(Qt::PointingHandCursor);
    ProductName = makeLabel(Panel, "ProductName", Msg(MsgId::ProgramName, LangRussian));
    ProductName->setWordWrap(true);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = makeLabel(Panel, "Version");
    LabelNotice = makeLabel(Panel, "LabelNotice");
    LabelNotice->setWordWrap(true);

    LabelFax = makeLabel(Panel, "LabelFax", QStringLiteral("тел./факс.:"));
    Comments = makeLabel(Panel, "Comments");
    LabelMulti = makeLabel(Panel, "LabelMulti", QStringLiteral("(многоканальный)"));
    LabelMulti2 = makeLabel(Panel, "LabelMulti2", QStringLiteral("(многоканальный)"));
    LabelSite = makeLabel(Panel, "LabelSite", QStringLiteral("Сайт:"));
    LabelWWW = makeLabel(Panel, "LabelWWW");
    LabelInfo = makeLabel(Panel, "LabelInfo", QStringLiteral("Общие вопросы:"));
    LabelEMail = makeLabel(Panel, "LabelEMail");
    LabelTech = makeLabel(Panel, "LabelTech", QStringLiteral("Техподдержка:"));
    LabelEMailTech = makeLabel(Panel, "LabelEMailTech");
    LabelService = makeLabel(Panel, "LabelService", QStringLiteral("Сервис:"));
    LabelEMailService = makeLabel(Panel, "LabelEMailService");

    // The contact block is a fact of the build, not of the language.
    Comments->setText(
        QString::fromUtf8(VRK_PHONES).replace(QStringLiteral(", "), QStringLiteral("\n")));
    // These texts are also the targets: the click methods build the address from what the label
    // shows, so a label must hold the bare address and no extra words.
    LabelWWW->setText(QString::fromUtf8(VRK_WEB));
    LabelEMail->setText(QString::fromUtf8(VRK_EMAIL_INFO));
    LabelEMailTech->setText(QString::fromUtf8(VRK_EMAIL_TECH));
    LabelEMailService->setText(QString::fromUtf8(VRK_EMAIL_SERVICE));

    for (QLabel* link : {LabelWWW, LabelEMail, LabelEMailTech, LabelEMailService})
        makeLink(link);
    // A QLabel has no clicked signal, so the dialog watches the mouse events of these five itself.
    for (QLabel* clickable : {ProgramIcon, LabelWWW, LabelEMail, LabelEMailTech, LabelEMailService})
        clickable->installEventFilter(this);

    auto* head = new QGridLayout;
    // The icon spans the three rows that name, version and notice fill beside it; column 1 takes
    // the spare width.
    head->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    head->addWidget(ProductName, 0, 1);
    head->addWidget(Version, 1, 1);
    head->addWidget(LabelNotice, 2, 1);
    head->setColumnStretch(1, 1);

    // The phones go below their caption: beside it, the row would not fit the fixed width.
    auto* multi = new QVBoxLayout;
    // Without spacing the two remarks sit about one text line apart, next to the lines of
    // Comments.
    multi->setSpacing(0);
    multi->addWidget(LabelMulti);
    multi->addWidget(LabelMulti2);
    auto* phones = new QHBoxLayout;
    phones->setContentsMargins(12, 0, 0, 0);
    phones->setSpacing(6);
    phones->addWidget(Comments, 0, Qt::AlignTop);
    phones->addLayout(multi);
    phones->addStretch(1);

    auto* contacts = new QGridLayout;
    contacts->setVerticalSpacing(2);
    contacts->addWidget(LabelFax, 0, 0, 1, 2);
    contacts->addLayout(phones, 1, 0, 1, 2);
    const std::pair<QLabel*, QLabel*> rows[] = {{LabelSite, LabelWWW},
                                                {LabelInfo, LabelEMail},
                                                {LabelTech, LabelEMailTech},
                                                {LabelService, LabelEMailService}};
    // Rows 0 and 1 already hold the phone caption and the phones.
    int row = 2;
    for (const auto& [caption, value] : rows) {
        contacts->addWidget(caption, row, 0);
        // Aligned left, the label stays as wide as its text, so the hand cursor and the click do
        // not reach into the blank rest of the column.
        contacts->addWidget(value, row, 1, Qt::AlignLeft);
        ++row;
    }
    contacts->setColumnStretch(1, 1);

    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addLayout(head);
    // The stretch takes the spare height and so keeps the contacts at the bottom of the panel.
    panelLayout->addStretch(1);
    panelLayout->addLayout(contacts);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK also answers the Enter key.
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Panel, 1);
    layout->addLayout(buttons);
    OKButton->setFocus();
}

void TAboutBox::FormCreate() {
    const QString fileVersion = QString::fromUtf8(VRK_FILE_VERSION);
    // Without a version the captions from buildWidgets stay as they are, and Version and
    // LabelNotice are not filled.
    if (fileVersion.isEmpty())
        return;

    // Read once, so that the date and the notice below are in the same language.
    const int language = LanguageFlag;
    setWindowTitle(Msg(MsgId::ActionAbout));
    ProductName->setText(Msg(MsgId::ProgramName));
    LabelFax->setText(Tr(u"тел./факс.:", u"Phone/Fax:"));
    LabelMulti->setText(Tr(u"(многоканальный)", u"(multi-line)"));
    LabelMulti2->setText(LabelMulti->text());
    LabelSite->setText(Tr(u"Сайт:", u"Site:"));
    LabelInfo->setText(Tr(u"Общие вопросы:", u"General questions:"));
    LabelTech->setText(Tr(u"Техподдержка:", u"Technical Support:"));
    LabelService->setText(Tr(u"Сервис:", u"Service:"));

    const std::optional<QString> datePart =
        VersionInfo::aboutDatePart(VersionInfo::buildDateText(), language);
    // The captions are already set by now; without a date part only Version and LabelNotice keep
    // their earlier texts. The part is joined directly to the version number, so any separator has
    // to come with it.
    if (!datePart)
        return;
    // The Russian catalogue word ends in a blank, so Russian shows two blanks: kept as is.
    Version->setText(Msg(MsgId::AboutVersion) + QStringLiteral(" ") + fileVersion + *datePart);
    // Any language other than Russian gets the English notice.
    LabelNotice->setText(language == LangRussian ? QString::fromUtf8(VRK_MAKER_NOTICE_RU)
                                                 : QString::fromUtf8(VRK_MAKER_NOTICE_EN));
}

// A switch of the program's language while the box is open: its texts follow at once.
void TAboutBox::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // OKButton is made after all the labels, so once it is set FormCreate finds each of them in
    // place.
    if (event->type() == QEvent::LanguageChange && OKButton)
        guarded("AboutBox::LanguageChange", [&] { FormCreate(); });
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, as only a mouse event may be read as QMouseEvent.
    // Returning true ends the handling of the release; presses, other buttons and other events go
    // on to QDialog.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == LabelWWW || watched == ProgramIcon) {
            LabelWWWClick();
            return true;
        }
        if (watched == LabelEMail || watched == LabelEMailTech || watched == LabelEMailService) {
            LabelEMailClick(static_cast<QLabel*>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keys other than F1 must reach QDialog, which closes the box on Escape and presses the default
// button on Enter.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("index.html"));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// One method serves all three mail labels, since the address is the text of the label clicked.
void TAboutBox::LabelEMailClick(const QLabel* label) {
    guarded("AboutBox::LabelEMailClick",
            [&] { Desktop::open(Desktop::mailtoUrl(label->text(), Dialogs::applicationTitle())); });
}

// fromUserInput accepts a host name without a scheme and completes it to a web address.
void TAboutBox::LabelWWWClick() {
    guarded("AboutBox::LabelWWWClick",
            [&] { Desktop::open(QUrl::fromUserInput(LabelWWW->text())); });
}
