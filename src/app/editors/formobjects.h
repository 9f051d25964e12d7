#pragma once
// The soil and object names editor: the project's two name tables (numbers 5..9, Russian and
// English) in two grids, moved between the instrument, a names file and the built-in defaults.
// Reading from the instrument or a file replaces the tables; writing first copies the grids
// into them. An entry holds 20 bytes of Windows-1251: a character without a place there is
// refused as it is typed or pasted, and before a name is written cut (or with a '?' for such
// a character), the user is shown which and asked. The project's Modified flag is not
// touched. The window takes any size from the least its headers need; the name columns share
// its width.

#include <QWidget>

class QPushButton;
class WindowContext;
class TableGrid;

// What the editor remembers for the whole program run, window open or not.
struct NamesEditorState {
    bool namesChanged = false; // typed, loaded or defaulted since the last exchange
    bool tablesEmpty = true;   // no names shown yet: nothing to write
};
NamesEditorState& namesEditorState();

class TfrmObjects : public QWidget {
    Q_OBJECT

public:
    // Made on the main window (the context's window), centred on it; reads from the instrument 100
    // ms later.
    explicit TfrmObjects(WindowContext& context);
    ~TfrmObjects() override;

    // The open editor, or null (the window-open flag).
    static TfrmObjects* instance();

    void btnFromDeviceClick();
    void btnToDeviceClick();
    void btnFromFileClick();
    void btnToFileClick();
    void btnDefaultClick();
    void btnCloseClick();

    void SoilsNamesToForm();
    void ObjectsNamesToForm();
    void FormToSoilsNames();
    void FormToObjectsNames();

    TableGrid* StringGridSoils = nullptr;
    TableGrid* StringGridObjects = nullptr;
    QPushButton *btnFromDevice = nullptr, *btnToDevice = nullptr, *btnFromFile = nullptr,
                *btnToFile = nullptr, *btnDefault = nullptr, *btnClose = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FillCaptions();
    void namesToGrid(TableGrid* grid, const uint8_t* table);
    void gridToNames(TableGrid* grid, uint8_t* table);
    // "To device" proper: false when the user cancelled it.
    bool writeToDevice();
    // Names that the tables would not keep as shown: lists them and asks. True to go on.
    bool namesKeptOrAccepted();
    // Refuses text with characters that have no Windows-1251 form, saying why.
    bool windows1251Only(const QString& text);
    // While an instrument action runs, the window stays: it closes when the action ends.
    bool busy_ = false;
    bool closeAfterAction_ = false;
    WindowContext& context_;
};
