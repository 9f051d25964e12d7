/*
 * Draws small widgets by hand from the current palette and style. Setters of the panel bar and the
 * lamp only store a value and call update(), and the next paintEvent reads it. The splitter bar
 * never moves itself: it turns a drag into a signal, and the receiver has to place it.
 */
#include "app/mainwindow/formmain_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

StatusBarPanel::StatusBarPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

// At most as many widths as there are texts (four), because paintEvent indexes both lists with one
// counter.
void StatusBarPanel::setPanelWidths(const QList<int>& widths) {
    widths_ = widths;
    placeTrailingWidget();
    update();
}

// The geometry is set in panel coordinates, so the widget must already be a child of this panel.
void StatusBarPanel::setTrailingWidget(QWidget* widget) {
    trailing_ = widget;
    placeTrailingWidget();
}

void StatusBarPanel::resizeEvent(QResizeEvent*) {
    placeTrailingWidget();
}

void StatusBarPanel::placeTrailingWidget() {
    if (!trailing_ || widths_.isEmpty())
        return;
    const int panel0 = widths_[0] > 0 ? widths_[0] : width();
    const int h = std::max(0, height() - 4);
    // The widget gets its preferred width but at most half of panel 0, so status text stays
    // readable. With panel 0 at 400 and a hint of 80 it spans 317 to 397, three pixels short of
    // the edge.
    const int w = std::min(trailing_->sizeHint().width(), std::max(0, panel0 / 2));
    trailing_->setGeometry(std::max(0, panel0 - 3 - w), 2, w, h);
    trailing_->raise();
}

void StatusBarPanel::setPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= texts_.size())
        return;
    texts_[panel] = text;
    update();
}

QString StatusBarPanel::panelText(int panel) const {
    return texts_.value(panel);
}

void StatusBarPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int x = 0;
    for (int i = 0; i < widths_.size(); ++i) {
        // The last panel ignores its stored width and runs to the right edge, which absorbs any
        // rounding or resize difference.
        const int w = i == widths_.size() - 1 ? width() - x : widths_[i];
        const QRect r(x, 1, w - 2, height() - 2);
        if (r.width() > 2 && r.height() > 2)
            qDrawShadePanel(&p, r, palette(), true, 1);
        if (!texts_[i].isEmpty())
            p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, texts_[i]);
        x += w;
    }
}

StatusButton::StatusButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize StatusButton::sizeHint() const {
    // The width does not depend on the text, so a long message is elided when painted instead of
    // widening the layout.
    return {100, fontMetrics().height() + 6};
}

void StatusButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse() || isDown())
        p.fillRect(rect(), palette().color(QPalette::Midlight));
    const QRect r = rect().adjusted(4, 0, -4, 0);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

LinkLamp::LinkLamp(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
}

void LinkLamp::setColour(const QColor& c) {
    colour_ = c;
    update();
}

void LinkLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    // No colour of its own: the button face of whatever look is in force.
    p.setBrush(colour_.isValid() ? colour_ : palette().color(QPalette::Button));
    // The inset leaves an 11-pixel circle in the 14-pixel square, with room for the outline and
    // its smoothing.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setFixedWidth(Width);
}

void SplitterBar::mousePressEvent(QMouseEvent* e) {
    grabOffset_ = int(e->position().x());
}

void SplitterBar::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        emit dragged(mapToParent(e->position().toPoint()).x() - grabOffset_);
}

void SplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    // For a splitter, horizontal means that its halves lie side by side, so the style draws an
    // upright handle.
    opt.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &opt, &p, this);
}
