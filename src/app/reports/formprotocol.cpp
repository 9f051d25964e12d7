/*
 * Shows the window in which the user fills in a protocol's titles, figures, signatures and range
 * of series, and opens a preview of the log or of one of two protocols. FormCreate builds the
 * widgets and fills them from the settings; preview() takes a snapshot of the fields and hands it
 * to the report. Saving and erasing entries changes only the boxes; closing the window writes
 * everything back through FormClose. The lists live in the settings as numbered keys, with the
 * texts on show first, so that the next window opens with them. Captions are stored as functions
 * and run again when the language changes.
 */
#include "app/reports/formprotocol.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/reports/reportpreview.h"
#include "i18n/messages.h"
#include "platform/inifile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The settings section for all keys of this window; reading, deleting and writing must use the
// same one.
const QString Section = QStringLiteral("frmProtocol");
// QPointer turns null by itself when the window is destroyed, so no destructor code has to reset
// it.
QPointer<TfrmProtocol> openWindow;

// Reads LanguageFlag at each call, which is why running a stored caption function again is enough
// to translate it.
QString text(ProtocolText id) {
    return protocolText(id, LanguageFlag);
}

// The user may type a text that is not in the list. With NoInsert, Enter does not add it to the
// drop-down; that is left to the "+" button.
QComboBox* listBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(320);
    return box;
}

// Reads key1 to key<maximum> and leaves out empty values without stopping at them: with Post1 and
// Post3 filled and Post2 empty, the list has two entries. A position in the list is therefore not
// always the number in the key minus one.
QStringList readList(const IniFile& ini, const QString& key, int maximum) {
    QStringList list;
    for (int n = 1; n <= maximum; ++n) {
        const QString v = ini.readString(Section, key + QString::number(n));
        if (!v.isEmpty())
            list << v;
    }
    return list;
}

// The box shows entry `index`, or the empty-list text when there is no such entry.
void fillBox(QComboBox* box, const QStringList& list, int index) {
    box->clear();
    box->addItems(list);
    // With a single stored post, index 1 is not below size 1, so the second post box shows
    // EmptyListText, while its drop-down still offers that post.
    if (index < list.size())
        box->setCurrentIndex(index);
    else
        box->setEditText(EmptyListText);
}

// Gives the entries of the drop-down only; a text typed but not added is missing and has to be
// taken from currentText().
QStringList entries(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The text an empty list shows is no value of its own: it is never remembered.
QString remembered(const QComboBox* box) {
    const QString t = box->currentText();
    return t == EmptyListText ? QString() : t;
}

} // namespace

// Null before the first window and again once the window is destroyed. Closing only schedules the
// deletion, so a window just closed can still be returned until the event loop has run.
TfrmProtocol* TfrmProtocol::instance() {
    return openWindow.data();
}

// exportStart may be empty; preview() then starts from a default ReportExportStart.
TfrmProtocol::TfrmProtocol(const Archive& archive, IniFile& settings,
                           const QStringList& seriesTexts, int first, int last,
                           std::function<ReportExportStart()> exportStart, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      archive_(archive), settings_(settings), exportStart_(std::move(exportStart)) {
    // The window deletes itself after closing, so it must be created with new and nobody else may
    // count on it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmProtocol"));
    openWindow = this;
    guarded("frmProtocol::FormCreate", [&] { FormCreate(seriesTexts, first, last); });
}

TfrmProtocol::~TfrmProtocol() = default;

// Puts the box and its two small buttons into one widget, because a form row takes a single field.
// The buttons are also collected in saveButtons and eraseButtons, from which FormCreate later
// takes them out of the Tab chain.
QWidget* TfrmProtocol::listRow(QComboBox* box) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box, 1);
    auto* save = new QToolButton(row);
    save->setText(QStringLiteral("+"));
    retranslated([save] { save->setToolTip(text(ProtocolText::SaveHint)); });
    auto* erase = new QToolButton(row);
    erase->setText(QStringLiteral("×"));
    retranslated([erase] { erase->setToolTip(text(ProtocolText::EraseHint)); });
    connect(save, &QToolButton::clicked, this, [this, box] { sbSaveClick(box); });
    connect(erase, &QToolButton::clicked, this, [this, box] { sbEraseClick(box); });
    h->addWidget(save);
    h->addWidget(erase);
    saveButtons << save;
    eraseButtons << erase;
    return row;
}

// Sets the caption at once and keeps the function for changeEvent, so first display and
// translation share the same code. A stored function may capture only widgets that live as long as
// the window, since it can run at any time until then.
void TfrmProtocol::retranslated(std::function<void()> setCaption) {
    setCaption();
    captions_.push_back(std::move(setCaption));
}

// LanguageFlag must already have its new value when this event arrives, because the stored
// functions read it through text().
void TfrmProtocol::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window follows a switch of the program's language at once.
    if (event->type() == QEvent::LanguageChange)
        for (const auto& setCaption : captions_)
            setCaption();
}

// The order matters: the fields must exist before the rows that take them, the rows before the Tab
// chain, and the size is fixed last.
void TfrmProtocol::FormCreate(const QStringList& seriesTexts, int first, int last) {
    retranslated([this] { setWindowTitle(text(ProtocolText::Caption)); });
    // A label or group box whose caption follows the language.
    const auto label = [this](ProtocolText id) {
        auto* l = new QLabel(this);
        retranslated([l, id] { l->setText(text(id)); });
        return l;
    };
    const auto group = [this](ProtocolText id) {
        auto* g = new QGroupBox(this);
        retranslated([g, id] { g->setTitle(text(id)); });
        return g;
    };
    sComboBoxObjectName = listBox(this);
    sComboBoxFirmName = listBox(this);
    sComboBoxSerNumVrk = listBox(this);
    sComboBoxCertificate = listBox(this);
    sComboBoxPost1 = listBox(this);
    sComboBoxPost2 = listBox(this);
    sComboBoxInitial1 = listBox(this);
    sComboBoxInitial2 = listBox(this);
    EditLength = new QLineEdit(this);
    EditThickness = new QLineEdit(this);
    EditHumidity = new QLineEdit(this);
    EditEstimatedEvd = new QLineEdit(this);
    EditEstimatedKu = new QLineEdit(this);

    // Top to bottom as the protocol reads and as Tab goes: organisation, site, instrument,
    // signatures, then the protocol's figures and the range.
    auto* titles = group(ProtocolText::GroupTitles);
    auto* titlesForm = new QFormLayout(titles);
    titlesForm->addRow(label(ProtocolText::FirmLabel), listRow(sComboBoxFirmName));
    titlesForm->addRow(label(ProtocolText::SiteLabel), listRow(sComboBoxObjectName));
    titlesForm->addRow(label(ProtocolText::SerNumLabel), listRow(sComboBoxSerNumVrk));
    titlesForm->addRow(label(ProtocolText::CertificateLabel), listRow(sComboBoxCertificate));

    auto* protocol = group(ProtocolText::GroupProtocol);
    auto* protocolForm = new QFormLayout(protocol);
    protocolForm->addRow(label(ProtocolText::LengthLabel), EditLength);
    protocolForm->addRow(label(ProtocolText::ThicknessLabel), EditThickness);
    protocolForm->addRow(label(ProtocolText::HumidityLabel), EditHumidity);
    protocolForm->addRow(label(ProtocolText::EstimatedEvdLabel), EditEstimatedEvd);
    protocolForm->addRow(label(ProtocolText::EstimatedKuLabel), EditEstimatedKu);

    auto* signatures = group(ProtocolText::GroupSignatures);
    auto* signForm = new QFormLayout(signatures);
    signForm->addRow(label(ProtocolText::PostLabel), listRow(sComboBoxPost1));
    signForm->addRow(label(ProtocolText::NameLabel), listRow(sComboBoxInitial1));
    signForm->addRow(label(ProtocolText::PostLabel), listRow(sComboBoxPost2));
    signForm->addRow(label(ProtocolText::NameLabel), listRow(sComboBoxInitial2));

    auto* range = group(ProtocolText::GroupSeries);
    auto* rangeRow = new QHBoxLayout(range);
    sComboBoxA = new QComboBox(range);
    sComboBoxB = new QComboBox(range);
    retranslated([this] {
        sComboBoxA->setToolTip(text(ProtocolText::FirstSeriesHint));
        sComboBoxB->setToolTip(text(ProtocolText::LastSeriesHint));
    });
    // The positions in both boxes go to protocolReport as the range, so the items must keep the
    // order of seriesTexts.
    sComboBoxA->addItems(seriesTexts);
    sComboBoxB->addItems(seriesTexts);
    // Brings the wished index into the list: with five series, 9 becomes 4 and -1 becomes 0.
    sComboBoxA->setCurrentIndex(std::clamp(first, 0, int(seriesTexts.size()) - 1));
    sComboBoxB->setCurrentIndex(std::clamp(last, 0, int(seriesTexts.size()) - 1));
    rangeRow->addWidget(sComboBoxA);
    rangeRow->addWidget(new QLabel(QStringLiteral("—"), range));
    rangeRow->addWidget(sComboBoxB);

    sButtonLogPreview = new QPushButton(this);
    sButtonProtocolVePreview = new QPushButton(this);
    sButtonProtocolKuPreview = new QPushButton(this);
    sButtonClose = new QPushButton(this);
    retranslated([this] {
        sButtonLogPreview->setText(text(ProtocolText::LogButton));
        sButtonProtocolVePreview->setText(text(ProtocolText::ProtocolButton) +
                                          QStringLiteral(" (Evd)"));
        sButtonProtocolKuPreview->setText(text(ProtocolText::ProtocolButton) +
                                          QStringLiteral(" (Ku)"));
        sButtonClose->setText(Msg(MsgId::ButtonClose));
    });
    connect(sButtonLogPreview, &QPushButton::clicked, this, [this] { sButtonLogPreviewClick(); });
    connect(sButtonProtocolVePreview, &QPushButton::clicked, this,
            [this] { sButtonProtocolVePreviewClick(); });
    connect(sButtonProtocolKuPreview, &QPushButton::clicked, this,
            [this] { sButtonProtocolKuPreviewClick(); });
    connect(sButtonClose, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(range);
    buttons->addWidget(sButtonLogPreview);
    buttons->addWidget(sButtonProtocolVePreview);
    buttons->addWidget(sButtonProtocolKuPreview);
    buttons->addStretch(1);
    buttons->addWidget(sButtonClose);
    auto* grid = new QGridLayout(this);
    grid->addWidget(titles, 0, 0);
    grid->addWidget(signatures, 1, 0);
    grid->addWidget(protocol, 2, 0);
    // The right-hand column spans the three rows of groups; the stretch inside it pushes the Close
    // button to the bottom.
    grid->addLayout(buttons, 0, 1, 3, 1);

    // One table gives both the object names and the Tab order, so a new field has to be entered at
    // the place where Tab should reach it.
    const std::pair<QWidget*, const char*> chain[] = {
        {sComboBoxFirmName, "sComboBoxFirmName"},
        {sComboBoxObjectName, "sComboBoxObjectName"},
        {sComboBoxSerNumVrk, "sComboBoxSerNumVrk"},
        {sComboBoxCertificate, "sComboBoxCertificate"},
        {sComboBoxPost1, "sComboBoxPost1"},
        {sComboBoxInitial1, "sComboBoxInitial1"},
        {sComboBoxPost2, "sComboBoxPost2"},
        {sComboBoxInitial2, "sComboBoxInitial2"},
        {EditLength, "EditLength"},
        {EditThickness, "EditThickness"},
        {EditHumidity, "EditHumidity"},
        {EditEstimatedEvd, "EditEstimatedEvd"},
        {EditEstimatedKu, "EditEstimatedKu"},
        {sComboBoxA, "sComboBoxA"},
        {sComboBoxB, "sComboBoxB"},
        {sButtonLogPreview, "sButtonLogPreview"},
        {sButtonProtocolVePreview, "sButtonProtocolVePreview"},
        {sButtonProtocolKuPreview, "sButtonProtocolKuPreview"},
        {sButtonClose, "sButtonClose"},
    };
    // setTabOrder links two widgets at a time, so the pairs must be set from front to back, and
    // the first entry has no predecessor. This comes after the layouts, when the widgets have
    // their final parents.
    for (size_t i = 0; i < std::size(chain); ++i) {
        chain[i].first->setObjectName(QString::fromLatin1(chain[i].second));
        if (i > 0)
            setTabOrder(chain[i - 1].first, chain[i].first);
    }
    // The small save and erase buttons beside the boxes are for the mouse: with them in the
    // chain, Tab would stop twice between two fields.
    for (QToolButton* b : saveButtons + eraseButtons)
        b->setFocusPolicy(Qt::NoFocus);
    sComboBoxFirmName->setFocus();
    // Escape closes the window as its close button does, keeping what was typed.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The settings keep their keys as earlier versions wrote them ("Sertificat", "Humydity"):
    // the settings files users have rely on them.
    fillBox(sComboBoxObjectName, readList(settings_, QStringLiteral("ObjectName"), 50), 0);
    fillBox(sComboBoxFirmName, readList(settings_, QStringLiteral("FirmName"), 10), 0);
    fillBox(sComboBoxSerNumVrk, readList(settings_, QStringLiteral("VrkSerNum"), 20), 0);
    fillBox(sComboBoxCertificate, readList(settings_, QStringLiteral("Sertificat"), 20), 0);
    // Both post boxes share one stored list: the first shows entry 0 and the second entry 1, which
    // matches the order writeSharedList writes. The names below work the same way.
    const QStringList posts = readList(settings_, QStringLiteral("Post"), 10);
    fillBox(sComboBoxPost1, posts, 0);
    fillBox(sComboBoxPost2, posts, 1);
    const QStringList names = readList(settings_, QStringLiteral("Initials"), 10);
    fillBox(sComboBoxInitial1, names, 0);
    fillBox(sComboBoxInitial2, names, 1);
    EditLength->setText(settings_.readString(Section, QStringLiteral("Length"), "1000"));
    EditThickness->setText(settings_.readString(Section, QStringLiteral("Thickness"), "10"));
    EditHumidity->setText(settings_.readString(Section, QStringLiteral("Humydity"), "20"));
    EditEstimatedEvd->setText(settings_.readString(Section, QStringLiteral("EstimatedEvd"), "80"));
    EditEstimatedKu->setText(settings_.readString(Section, QStringLiteral("EstimatedKu"), "1.0"));
    adjustSize();
    // Taken at the end, when the layout knows its widgets and captions; the user cannot resize the
    // window after this.
    setFixedSize(sizeHint());
}

// Adds the shown text to the drop-down only; the settings get it when the window closes.
void TfrmProtocol::sbSaveClick(QComboBox* box) {
    guarded("frmProtocol::sbSaveClick", [&] {
        const QString t = box->currentText();
        // Case counts: "Road" and "ROAD" are two entries, while a second "Road" is not added.
        if (box->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box->addItem(t);
    });
}

// Removes the picked entry, or drops a typed text, and then moves to a neighbouring entry so that
// the box is left empty only when its list is.
void TfrmProtocol::sbEraseClick(QComboBox* box) {
    guarded("frmProtocol::sbEraseClick", [&] {
        int i = box->currentIndex();
        // A typed text that differs from the picked entry counts as typed, not picked.
        if (i >= 0 && box->itemText(i) != box->currentText())
            i = -1;
        if (i == -1)
            box->setEditText(QString());
        else
            box->removeItem(i);
        if (box->count() > 0) {
            // The entry that moved up into the gap is shown, or the one before if the last was
            // removed. From A, B, C, erasing B (i = 1) shows C at 1; erasing C (i = 2, two left)
            // shows B at 1. For a typed text i is -1 and the first entry is shown.
            const int next = i >= 0 && i < box->count() ? i : (i <= 0 ? 0 : i - 1);
            box->setCurrentIndex(next);
        } else {
            box->setEditText(QString());
        }
    });
}

// Takes the texts as shown, so a typed value counts without being saved to its list first. Unlike
// remembered(), it passes EmptyListText on unchanged.
ProtocolFields TfrmProtocol::fields() const {
    ProtocolFields f;
    f.objectName = sComboBoxObjectName->currentText();
    f.firmName = sComboBoxFirmName->currentText();
    f.serNumVrk = sComboBoxSerNumVrk->currentText();
    f.sertificat = sComboBoxCertificate->currentText();
    f.post1 = sComboBoxPost1->currentText();
    f.post2 = sComboBoxPost2->currentText();
    f.initials1 = sComboBoxInitial1->currentText();
    f.initials2 = sComboBoxInitial2->currentText();
    f.length = EditLength->text();
    f.thickness = EditThickness->text();
    f.humidity = EditHumidity->text();
    f.estimatedEvd = EditEstimatedEvd->text();
    f.estimatedKu = EditEstimatedKu->text();
    return f;
}

// The fields are read once, so the completeness check and the report see the same values. What is
// required depends on the kind; if something is missing, a message appears and no preview opens.
void TfrmProtocol::preview(ProtocolKind kind) {
    const ProtocolFields f = fields();
    if (!protocolFieldsComplete(kind, f)) {
        Dialogs::information(text(ProtocolText::RequiredFields));
        return;
    }
    // Asked only after the fields have passed the check, and anew for each preview.
    const ReportExportStart start = exportStart_ ? exportStart_() : ReportExportStart{};
    // The preview is a local object with this window as parent: it ends when run() returns, before
    // the parent could delete it.
    ReportPreview window(protocolReport(archive_, kind, sComboBoxA->currentIndex(),
                                        sComboBoxB->currentIndex(), f, LanguageFlag),
                         start.baseName, start.folder, false, this);
    ReportPreview::run(window);
}

// The three button handlers differ only in the kind they pass to preview().
void TfrmProtocol::sButtonLogPreviewClick() {
    guarded("frmProtocol::sButtonLogPreviewClick", [&] { preview(ProtocolKind::Log); });
}

void TfrmProtocol::sButtonProtocolVePreviewClick() {
    guarded("frmProtocol::sButtonProtocolVePreviewClick", [&] { preview(ProtocolKind::Evd); });
}

void TfrmProtocol::sButtonProtocolKuPreviewClick() {
    guarded("frmProtocol::sButtonProtocolKuPreviewClick", [&] { preview(ProtocolKind::Ku); });
}

// The shown text gets number 1, because FormCreate selects the first entry. With A, B, C in the
// list and C shown, the keys become 1 = C, 2 = A, 3 = B. The old keys must be gone before this
// runs.
void TfrmProtocol::writeSingleList(QComboBox* box, const RememberedList& list) {
    const QString current = remembered(box);
    int n = 1;
    if (!current.isEmpty())
        settings_.writeString(Section, list.key + QString::number(n++), current);
    for (const QString& e : entries(box)) {
        // The shown text takes one of the places: with a maximum of 10, a text not in the list
        // leaves room for nine entries, and later ones are dropped.
        if (n > list.maximum)
            break;
        // Skipped entries do not use up a number, so the keys stay without gaps, and the shown
        // text is not written twice.
        if (e.isEmpty() || e == current || e == EmptyListText)
            continue;
        settings_.writeString(Section, list.key + QString::number(n++), e);
    }
}

// Merges the lists of two boxes under one key, with the two shown texts in front. With X, Y, Z in
// both boxes, Y shown in the first and X in the second, the keys become 1 = Y, 2 = X, 3 = Z.
void TfrmProtocol::writeSharedList(QComboBox* first, QComboBox* second,
                                   const RememberedList& list) {
    const QString a = remembered(first), b = remembered(second);
    int n = 1;
    // The limit is checked here for all entries alike; n counts only what was really written.
    auto put = [&](const QString& v) {
        if (n <= list.maximum)
            settings_.writeString(Section, list.key + QString::number(n++), v);
    };
    if (!a.isEmpty())
        put(a);
    // Written even when it equals a: otherwise number 2 would go to another entry, and the second
    // box would open with that one.
    if (!b.isEmpty())
        put(b);
    const QStringList firstEntries = entries(first);
    for (const QString& e : firstEntries)
        if (!e.isEmpty() && e != a && e != b && e != EmptyListText)
            put(e);
    // Both boxes start from the same stored list, so an entry already written from the first is
    // left out here.
    for (const QString& e : entries(second))
        if (!e.isEmpty() && e != a && e != b && e != EmptyListText && !firstEntries.contains(e))
            put(e);
}

// The batch object is created first and lives to the end of the method, so it spans the deletions
// as well as the writes.
void TfrmProtocol::FormClose() {
    IniFile::UpdateBatch batch(settings_);
    const std::array<RememberedList, 6> all = {{{QStringLiteral("FirmName"), 10},
                                                {QStringLiteral("ObjectName"), 50},
                                                {QStringLiteral("VrkSerNum"), 20},
                                                {QStringLiteral("Sertificat"), 20},
                                                {QStringLiteral("Post"), 10},
                                                {QStringLiteral("Initials"), 20}}};
    // Old numbers are deleted first: if a list shrank from five entries to three, numbers 4 and 5
    // would otherwise come back next time. Initials is cleared up to 20 although ten are read and
    // written, so higher numbers go as well.
    for (const RememberedList& l : all)
        for (int n = 1; n <= l.maximum; ++n)
            settings_.deleteKey(Section, l.key + QString::number(n));
    // The keys and limits here must match those of readList in FormCreate: an entry written beyond
    // the limit there would not be read again.
    writeSingleList(sComboBoxObjectName, {QStringLiteral("ObjectName"), 50});
    writeSingleList(sComboBoxFirmName, {QStringLiteral("FirmName"), 10});
    writeSingleList(sComboBoxSerNumVrk, {QStringLiteral("VrkSerNum"), 20});
    writeSingleList(sComboBoxCertificate, {QStringLiteral("Sertificat"), 20});
    writeSharedList(sComboBoxPost1, sComboBoxPost2, {QStringLiteral("Post"), 10});
    writeSharedList(sComboBoxInitial1, sComboBoxInitial2, {QStringLiteral("Initials"), 10});
    settings_.writeString(Section, QStringLiteral("Length"), EditLength->text());
    settings_.writeString(Section, QStringLiteral("Thickness"), EditThickness->text());
    settings_.writeString(Section, QStringLiteral("Humydity"), EditHumidity->text());
    settings_.writeString(Section, QStringLiteral("EstimatedEvd"), EditEstimatedEvd->text());
    settings_.writeString(Section, QStringLiteral("EstimatedKu"), EditEstimatedKu->text());
}

// The Close button, Escape and the title bar all end here, so the fields are saved whichever way
// the window is closed. Saving comes before accepting, while the widgets still exist.
void TfrmProtocol::closeEvent(QCloseEvent* event) {
    guarded("frmProtocol::FormClose", [&] { FormClose(); });
    event->accept();
}

// F1 is used up here; other keys go to the base class, which keeps its usual handling.
void TfrmProtocol::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("protocol.html"));
        return;
    }
    QWidget::keyPressEvent(event);
}
