#pragma once
// The project's acceptance requirements, as the user edits them: the four limits (each may be
// left empty: not set), the lot rule and how the series form lots. Window-modal over the main
// window, one at a time; it frees itself on closing.
//
// The dialog changes nothing itself: OK with every field valid announces the typed
// requirements (requirementsChosen), and whoever opened it stores them (with its undo step).
// A field that holds no number of 0 or more is named below the fields and gets the keyboard;
// the dialog then stays open and nothing is announced. Escape and Cancel close it unchanged.

#include "model/acceptance.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class WindowContext;

class RequirementsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the requirements the context's project has now.
    explicit RequirementsDialog(WindowContext& context);
    ~RequirementsDialog() override;

    // The open dialog; null while none is open.
    static RequirementsDialog* instance();

    // A limit as the field shows it: the shortest decimal text, with the user's decimal
    // separator; empty when not set.
    static QString limitText(std::optional<double> value);

    // What the fields hold; nullopt (and the field named, with the keyboard) when one is no
    // number of 0 or more.
    std::optional<AcceptanceRequirements> typedRequirements();

    QLineEdit* editEvdMin = nullptr;
    QLineEdit* editKuMin = nullptr;
    QLineEdit* editSVMax = nullptr;
    QLineEdit* editVMax = nullptr;
    QComboBox* comboRule = nullptr;
    QComboBox* comboLots = nullptr;
    QLabel* labelError = nullptr;
    QDialogButtonBox* buttons = nullptr;

signals:
    void requirementsChosen(const AcceptanceRequirements& requirements);

public slots:
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setCaptions();

    QLabel* labels_[6] = {};
};
