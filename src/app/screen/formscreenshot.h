#pragma once
// The instrument's screen window: reads the 240 x 320 screen over USB, shows it at single or
// double size inside a thin frame, and copies or saves it (on request, or automatically after
// every read, with an optional counter in the file name). Its options and position live in
// the "Screenshot" section of the settings. One window at a time; it frees itself on closing.
//
// The drawing and the file rules are plain functions (screenimage.h) and the read is the
// shared screen-read operation (screenread.h); this class holds the state between them.

#include "app/common/progressthrottle.h"
#include "screenimage/screenimage.h"
#include "usb/screenread.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class WindowContext;

class TfrmScreenshot : public QWidget {
    Q_OBJECT

public:
    // FormCreate: captions, options and position from the settings, the grey screen; the
    // first read follows 100 ms later.
    explicit TfrmScreenshot(WindowContext& context);
    ~TfrmScreenshot() override;

    // The open screen window; null while it is closed.
    static TfrmScreenshot* instance();

    // --- the window's own operations ---
    void SetFormSize();
    void DrawBorder();
    void RepaintTFTScreenShot();
    // False (and said in the status bar) when the file could not be written.
    bool SaveToFile(const QString& fileName);
    void FillFileName(const QString& text);
    QString GenerateFileName(const QString& folder, const QString& base, const QString& extension);

    // --- handlers ---
    void FormActivate();
    void Timer1Timer();
    void BtnGetPictureClick();
    void btnCopyClick();
    void btnSaveToFileClick();
    void cbFileTypeChange();
    void cbDoubleClick();
    void cbAutoIncClick();
    void cbAutoCopyClick();
    void cbAutoSaveClick();
    void BtnDeleteClick();
    void BtnCloseClick();

    // --- state, for the main window and the tests ---
    bool doubleSize() const;
    ScreenFileType fileType() const;
    QString defaultExtension() const { return DefaultExt; }
    // The picture of the current size, frame included, as shown, saved and copied.
    const QImage& currentImage() const;
    const QByteArray& screenBuffer() const { return ScreenBuffer; }
    bool savedFlag(ScreenFileType type, bool doubleSize) const;
    bool copiedFlag() const { return Copied; }
    bool reading() const { return Reading; }
    // How the last read ended (NoAnswer before the first).
    ScreenReadEnd lastReadEnd() const { return LastRead; }
    QString dialogFilter() const { return Filter; }

    QLabel* lblFileName = nullptr;
    QCheckBox* cbDouble = nullptr;
    QComboBox* cbFileType = nullptr;
    QCheckBox* cbAutoInc = nullptr;
    QPushButton* BtnGetPicture = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnCopy = nullptr;
    QCheckBox* cbAutoCopy = nullptr;
    QPushButton* BtnSave = nullptr;
    QCheckBox* cbAutoSave = nullptr;
    QPushButton* BtnClose = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    ProgressThrottle progress_{nullptr};
    QWidget* Image240x320 = nullptr;
    QWidget* Image2x240x320 = nullptr;
    QTimer Timer1;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void createControls();
    void setCaptions();
    void placeAtStart();
    QString documentsFolder() const;
    QString readSetting(const QString& key, const QString& defaultValue) const;
    void writeSetting(const QString& key, const QString& value);
    QWidget* currentView() const;
    QImage& currentImageRef();
    void clearSavedFlags(bool value);
    void copyToClipboard();
    // The worker's progress, run on this window's thread.
    void readStarted();
    void readProgress(int line);
    void readFinished();

    WindowContext& context_;
    QByteArray ScreenBuffer;
    QImage Image1;
    QImage Image2;
    // By file type, then single / double size.
    bool Saved[3][2] = {};
    bool Copied = false;
    bool Creating = false;
    bool Reading = false;
    ScreenReadEnd LastRead = ScreenReadEnd::NoAnswer;
    // The window was closed during a read: it closes once the read has given up.
    bool CloseRequested = false;
    QString DefaultExt = QStringLiteral(".png");
    QString Filter;
};
