#pragma once
// Small widgets of the main window: the status bar with its panels, the history button over
// panel 0, the link lamp, and the splitter between the two halves of the window.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class StatusBarPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusBarPanel(QWidget* parent = nullptr);
    // Widths of panels 0..3; panel 0 takes what the others leave.
    void setPanelWidths(const QList<int>& widths);
    QList<int> panelWidths() const { return widths_; }
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // A child kept at the right end of panel 0, over the status text (the Cancel button of a
    // running read); it follows every change of the panels' widths.
    void setTrailingWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeTrailingWidget();
    QList<int> widths_{0, 200, 50, 50};
    QStringList texts_{{}, {}, {}, {}};
    QPointer<QWidget> trailing_;
};

// Flat and transparent, its text left-aligned: a click anywhere on the status text opens or
// closes the history.
class StatusButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatusButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

class LinkLamp : public QWidget {
    Q_OBJECT
public:
    explicit LinkLamp(QWidget* parent = nullptr);
    // An invalid colour means the button face.
    void setColour(const QColor& c);
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
};

// A vertical bar the user drags to share the width between table 1 and the right column.
class SplitterBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent = nullptr);
    static constexpr int Width = 5;

signals:
    void dragged(int x); // new left edge of the bar in parent coordinates

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    int grabOffset_ = 0;
};
