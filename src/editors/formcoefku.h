#pragma once
// The Ku coefficient editor: A0 and A1 of the instrument's ten coefficient entries, one row per
// soil number, moved between the instrument, a coefficient file and zeros. The grid holds
// texts; they become coefficients only when the grid is written to the instrument, and a text
// that is not a number keeps the coefficient it stands for (it is drawn red meanwhile).

#include <QWidget>

class QPushButton;
class TForm1;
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
    // Made on the main window, centred on it; reads from the instrument 100 ms later.
    explicit TfrmCoefKu(TForm1* mainWindow);
    ~TfrmCoefKu() override;

    // The open editor, or null (the window-open flag).
    static TfrmCoefKu* openWindow();

    void btnFromDeviceClick();
    void btnToDeviceClick();
    void btnFromFileClick();
    void btnToFileClick();
    void ButtonDefaultClick();
    void btnCloseClick();

    void CoefKuToForm();
    void FormToCoefKu();

    TableGrid* StringGridCoefKu = nullptr;
    QPushButton *btnFromDevice, *btnToDevice, *btnFromFile, *btnToFile, *ButtonDefault, *btnClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FillCaptions();
    void fillNames(bool onlyEmpty);
    bool busy_ = false;
    bool closeAfterAction_ = false;
    TForm1* main_;
};
