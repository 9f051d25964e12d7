#pragma once
// The Ku coefficient editor: A0 and A1 of the instrument's ten coefficient entries, one row per
// soil number, moved between the instrument, a coefficient file and zeros. The grid holds
// texts (drawn red while not a number); they become coefficients only when the grid is written
// to the instrument. That write goes out only when every cell holds a number, and only after
// the user has seen which entries change (old and new values, the Ku they give) and said Yes;
// a set whose Ku leaves 0.80..1.10 somewhere over Evd 20..200 MPa is pointed out there.

#include <QWidget>

#include <array>

class QPushButton;
struct KuEntry;
class WindowContext;
class TableGrid;

// What the editor remembers for the whole program run, window open or not.
struct KuEditorState {
    bool coefficientsChanged = false; // typed, loaded or defaulted since the last write
    bool tableEmpty = true;           // no coefficients shown yet: nothing to write
};
KuEditorState& kuEditorState();

class TfrmCoefKu : public QWidget {
    Q_OBJECT

public:
    // Made on the main window (the context's window), centred on it; reads from the instrument 100
    // ms later.
    explicit TfrmCoefKu(WindowContext& context);
    ~TfrmCoefKu() override;

    // The open editor, or null (the window-open flag).
    static TfrmCoefKu* instance();

    void btnFromDeviceClick();
    void btnToDeviceClick();
    void btnFromFileClick();
    void btnToFileClick();
    void ButtonDefaultClick();
    void btnCloseClick();

    void CoefKuToForm();
    void FormToCoefKu();

    TableGrid* StringGridCoefKu = nullptr;
    QPushButton *btnFromDevice = nullptr, *btnToDevice = nullptr, *btnFromFile = nullptr,
                *btnToFile = nullptr, *ButtonDefault = nullptr, *btnClose = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FillCaptions();
    void fillNames(bool onlyEmpty);
    // "To device" proper: false when the write was refused or the user cancelled it.
    bool writeToDevice();
    // The grid's data cells as texts.
    std::array<std::array<QString, 2>, 10> gridTexts() const;
    // Refuses a write with cells without a number: names them in the status bar and goes to
    // the first. True when there are none.
    bool everyCellANumber(const std::array<std::array<QString, 2>, 10>& texts);
    // Shows what changes from `before` to `after` and asks; true to write.
    bool confirmChanges(const KuEntry* before, const KuEntry* after);
    // Soils 5..9 without a name in the project show the default names (after "Defaults").
    bool defaultNamesShown_ = false;
    bool busy_ = false;
    bool closeAfterAction_ = false;
    WindowContext& context_;
};
