/*
 * Lets the user type four limits and choose the rule and the division into lots, then hands them
 * over through requirementsChosen. The document is read once, in the constructor, and is never
 * written here. OK runs typedRequirements(), which either returns a full set of requirements or
 * shows a complaint and keeps the dialog open. Captions, labels and fields are matched by row
 * number alone, so their orders must change together.
 */
#include "app/acceptance/requirementsdialog.h"

#include "app/common/helphook.h"
#include "app/common/windowcontext.h"
#include "i18n/messages.h"
#include "model/projectdocument.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Becomes null by itself when the dialog is destroyed, so instance() needs no help from the
// destructor.
QPointer<RequirementsDialog> openDialog;

// The field captions, in the order of the form's rows.
QString fieldCaption(int row) {
    // Rows 0 to 3 are the limits, and typedRequirements() uses the same numbers to name a wrong
    // field in its complaint. Row 5 falls to the default.
    switch (row) {
    case 0:
        return Tr(u"Evd, не менее, МПа", u"Evd at least, MPa");
    case 1:
        return Tr(u"Kу, не менее", u"Ku at least");
    case 2:
        return Tr(u"S/V, не более, мс", u"S/V at most, ms");
    case 3:
        return Tr(u"V (Evd в партии), не более, %", u"V (Evd over a lot) at most, %");
    case 4:
        return Msg(MsgId::AcceptanceRule);
    default:
        return Msg(MsgId::AcceptanceLots);
    }
}

} // namespace

RequirementsDialog* RequirementsDialog::instance() {
    return openDialog;
}

QString RequirementsDialog::limitText(std::optional<double> value) {
    // No limit is an empty field, which typedRequirements() reads back as no limit; a limit of 0
    // is shown as "0" and stays a limit.
    if (!value)
        return QString();
    // The shortest digits that read back as the same double: 45 gives "45" and 2.2 gives "2.2", so
    // opening the dialog and pressing OK does not round a limit. The C locale adds no group
    // separators, which leaves the point as the only thing to replace with the user's separator.
    QString text = QLocale::c().toString(*value, 'f', QLocale::FloatingPointShortest);
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

RequirementsDialog::RequirementsDialog(WindowContext& context)
    // A title and a close button only: nothing to minimise or maximise.
    : QDialog(context.window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint) {
    openDialog = this;
    setObjectName(QStringLiteral("RequirementsDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the parent window while the dialog is up, without holding up unrelated windows.
    setWindowModality(Qt::WindowModal);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setClearButtonEnabled(true);
        return e;
    };
    editEvdMin = edit("editEvdMin");
    editKuMin = edit("editKuMin");
    editSVMax = edit("editSVMax");
    editVMax = edit("editVMax");
    comboRule = new QComboBox(this);
    comboRule->setObjectName(QStringLiteral("comboRule"));
    comboLots = new QComboBox(this);
    comboLots->setObjectName(QStringLiteral("comboLots"));
    // Empty entries for now: setCaptions() fills them with setItemText(), which works only on
    // items that exist.
    for (int i = 0; i < 2; ++i) {
        comboRule->addItem(QString());
        comboLots->addItem(QString());
    }
    labelError = new QLabel(this);
    labelError->setObjectName(QStringLiteral("labelError"));
    labelError->setWordWrap(true);
    QFont bold = labelError->font();
    bold.setBold(true);
    labelError->setFont(bold);
    labelError->hide();
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &RequirementsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RequirementsDialog::reject);

    auto* form = new QFormLayout;
    // The order of fieldCaption(), with the four limits first.
    QWidget* fields[6] = {editEvdMin, editKuMin, editSVMax, editVMax, comboRule, comboLots};
    for (int row = 0; row < 6; ++row) {
        labels_[row] = new QLabel(this);
        labels_[row]->setBuddy(fields[row]);
        form->addRow(labels_[row], fields[row]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(labelError);
    layout->addStretch();
    layout->addWidget(buttons);
    // Down the fields as they are read, then OK and Cancel.
    for (int row = 1; row < 6; ++row)
        setTabOrder(fields[row - 1], fields[row]);
    setTabOrder(comboLots, buttons->button(QDialogButtonBox::Ok));
    setTabOrder(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));

    // A copy of the requirements at opening; later changes in the document do not reach the
    // fields.
    const AcceptanceRequirements r = context.document().requirements();
    editEvdMin->setText(limitText(r.evdMin));
    editKuMin->setText(limitText(r.kuMin));
    editSVMax->setText(limitText(r.svMax));
    editVMax->setText(limitText(r.vMax));
    // Index 1 stands for Quantile and 0 for the other rule; typedRequirements() turns the index
    // back by the same mapping, and the lots work alike.
    comboRule->setCurrentIndex(r.rule == AcceptanceRequirements::Rule::Quantile ? 1 : 0);
    comboLots->setCurrentIndex(r.lots == AcceptanceRequirements::Lots::Object ? 1 : 0);
    // Needs the labels and combo entries made above, and must precede adjustSize(), because the
    // size depends on the texts.
    setCaptions();
    editEvdMin->setFocus();
    setMinimumWidth(420);
    adjustSize();
}

RequirementsDialog::~RequirementsDialog() = default;

// Also runs on a language change. If a complaint is showing then, the fields are checked again
// just to rebuild its text, with the result dropped; the focus moves to the wrong field as a side
// effect. During construction the complaint is hidden, so nothing is checked.
void RequirementsDialog::setCaptions() {
    setWindowTitle(Tr(u"Требования приёмки", u"Acceptance requirements"));
    for (int row = 0; row < 6; ++row)
        labels_[row]->setText(fieldCaption(row) + u':');
    // The texts are replaced in place, so the user's choice survives a change of language.
    comboRule->setItemText(0, Msg(MsgId::AcceptanceRuleEach));
    comboRule->setItemText(1, Msg(MsgId::AcceptanceRuleQuantile));
    comboLots->setItemText(0, Msg(MsgId::AcceptanceLotsProject));
    comboLots->setItemText(1, Msg(MsgId::AcceptanceLotsObject));
    const QString empty = Tr(u"не задано", u"not set");
    for (QLineEdit* e : {editEvdMin, editKuMin, editSVMax, editVMax})
        e->setPlaceholderText(empty);
    // Set by hand so that the buttons follow the program's language instead of keeping Qt's own
    // captions.
    buttons->button(QDialogButtonBox::Ok)->setText(Tr(u"OK", u"OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr(u"Отмена", u"Cancel"));
    // A shown complaint follows the language too.
    if (labelError->isVisible())
        typedRequirements();
}

// Returns nothing when a field is wrong, and stops at the first such field from the top, so one
// complaint shows at a time. A valid set may still have no limits at all.
std::optional<AcceptanceRequirements> RequirementsDialog::typedRequirements() {
    AcceptanceRequirements r;
    QLineEdit* edits[4] = {editEvdMin, editKuMin, editSVMax, editVMax};
    // Paired with the edits by index: a swap in one array alone would store, say, the Ku limit as
    // the S/V limit.
    std::optional<double>* limits[4] = {&r.evdMin, &r.kuMin, &r.svMax, &r.vMax};
    for (int i = 0; i < 4; ++i) {
        // Trimmed first, so a field holding only spaces counts as empty and its limit stays unset.
        const QString text = edits[i]->text().trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> value = requirementValue(text);
        // Zero passes and is stored as a limit; -1 is refused like a text that is no number.
        if (!value || *value < 0) {
            // Both arguments go into a single arg() call, so a "%1" typed by the user is shown as
            // typed and not replaced.
            labelError->setText(
                Tr(u"%1: «%2» — не число от 0 и больше. Оставьте поле пустым, если "
                   u"требования нет.",
                   u"%1: \"%2\" is not a number of 0 or more. Leave the field empty for no "
                   u"requirement.")
                    .arg(fieldCaption(i), text));
            labelError->show();
            edits[i]->setFocus();
            // With the text selected, the next key typed replaces the wrong entry.
            edits[i]->selectAll();
            return std::nullopt;
        }
        *limits[i] = *value;
    }
    r.rule = comboRule->currentIndex() == 1 ? AcceptanceRequirements::Rule::Quantile
                                            : AcceptanceRequirements::Rule::Each;
    r.lots = comboLots->currentIndex() == 1 ? AcceptanceRequirements::Lots::Object
                                            : AcceptanceRequirements::Lots::Project;
    // Takes away the complaint of an earlier attempt once every field is in order.
    labelError->hide();
    return r;
}

// Returning without QDialog::accept() is what keeps the dialog open after a wrong entry, with the
// typed texts intact.
void RequirementsDialog::accept() {
    const std::optional<AcceptanceRequirements> r = typedRequirements();
    if (!r)
        return;
    // Sent before the dialog closes, so directly connected receivers get the requirements while it
    // still exists. Cancel does not pass here and sends nothing.
    emit requirementsChosen(*r);
    QDialog::accept();
}

void RequirementsDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && buttons)
        setCaptions();
}

void RequirementsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("acceptance.html"));
        return;
    }
    // The base class gives Escape and Enter their usual dialog meaning, so other keys must reach
    // it.
    QDialog::keyPressEvent(event);
}
