#pragma once
// The message history: every status text with its time of day, in a window of its own that
// docks to an edge of the main window and follows it. Its close button only hides it; the
// docking state survives until the history button closes it.

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

class TfrmStatus : public QWidget {
    Q_OBJECT

public:
    // Created hidden; `height` is the stored window height, cut to the screen.
    explicit TfrmStatus(QWidget* mainWindow, int height = 150);
    ~TfrmStatus() override;

    // Enters "hh:mm:ss,zzz: text"; the first text of a new day is preceded by its date.
    void addLine(const QString& text);
    // Tests pin the time of day; the default is the system clock.
    void setClock(std::function<QDateTime()> clock);

    int dockState() const { return DockedState; }
    void setDockState(int state) { DockedState = state; }

    // The history button of the status bar: closes an open window (it is then floating),
    // otherwise docks it below or above the main window where there is room and shows it.
    void toggleFromStatusButton();
    // The main window moved by `delta` (dragged, or resized at its top or left edge): a docked
    // history window comes along and stays flush against its edge, a floating one may be
    // caught by the main window's edge.
    void mainWindowMoved(const QPoint& delta);
    // Puts a docked window flush against its side of the main window.
    void snap();
    // Works out from both windows' positions whether this window is docked, and where.
    void checkDockedState();
    void retranslate();

    QPlainTextEdit* memo() const { return Memo1; }
    // True from the last move until the delayed snap has run.
    bool snapPending() const { return TimerSaveFormParam.isActive(); }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TimerSaveFormParamTimer();
    void restartSnapTimer();
    void userMovedOrResized();
    void setOuterGeometry(const QRect& frame);
    // The main window's outer bounds as the window system has them.
    QRect mainFrame() const;
    QRect screenRect() const;

    QPointer<QWidget> MainWindow;
    QPlainTextEdit* Memo1 = nullptr;
    QTimer TimerSaveFormParam;
    int DockedState = 0;
    // Set while this window moves itself, so the move is not taken for the user's drag.
    bool Placing = false;
    bool DayKnown = false;
    qint64 HistoryDay = 0;
    std::function<QDateTime()> Clock;
};
