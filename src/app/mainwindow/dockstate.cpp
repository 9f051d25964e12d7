/*
 * Turns the outer frames of a history window s and the main window m into a docking state, and a
 * state back into a position. checkDockedState reads side and alignment off the two frames,
 * snapRect moves s to meet a state exactly, and placeForOpening picks a first place by the room on
 * the screen. They share no data; the state number is all that links them.
 */
#include "app/mainwindow/dockstate.h"

#include <cstdlib>

// QRect::right() and bottom() are one pixel short of the edge a window really has, so every
// far edge here is origin + extent.

namespace {

// Strictly less: with Catch at 10, edges 9 pixels apart touch and edges 10 apart do not.
bool near(int a, int b) {
    return std::abs(a - b) < DockState::Catch;
}

// One axis of a docked pair: the extent along the edge the windows share.
struct Span {
    int start;
    int length;
    int end() const { return start + length; }
};

// Gives -1 for spans that lie apart and 0 for spans that meet without a common edge, so "not
// docked" differs from "docked, unaligned". With s 100 to 400 and m 105 to 600 only the starts are
// near: 4.
int alignmentBits(const Span& s, const Span& m) {
    if (s.end() < m.start || s.start > m.end()) {
        return -1;
    }
    int bits = 0;
    if (near(s.start, m.start)) {
        bits |= DockState::LeadingAligned;
    }
    if (near(s.end(), m.end())) {
        bits |= DockState::TrailingAligned;
    }
    return bits;
}

// Slides s along the shared edge to match m's alignment; both edges aligned takes m's length.
Span alignSpan(int state, Span s, const Span& m) {
    if (state & DockState::LeadingAligned) {
        s.start = m.start;
        if (state & DockState::TrailingAligned) {
            s.length = m.length;
        }
    } else if (state & DockState::TrailingAligned) {
        s.start = m.end() - s.length;
    }
    return s;
}

} // namespace

// The first near edge in this order decides, so at a corner above or below wins over left or
// right.
int checkDockedState(const QRect& s, const QRect& m) {
    int side;
    if (near(s.y() + s.height(), m.y())) {
        side = DockState::Above;
    } else if (near(s.y(), m.y() + m.height())) {
        side = DockState::Below;
    } else if (near(s.x() + s.width(), m.x())) {
        side = DockState::Left;
    } else if (near(s.x(), m.x() + m.width())) {
        side = DockState::Right;
    } else {
        return 0;
    }
    const bool horizontalEdge = side == DockState::Above || side == DockState::Below;
    const int bits = horizontalEdge ? alignmentBits({s.x(), s.width()}, {m.x(), m.width()})
                                    : alignmentBits({s.y(), s.height()}, {m.y(), m.height()});
    if (bits < 0) {
        return 0;
    }
    return DockState::Docked | side | bits;
}

// State 141 is 128 + 1 + 4 + 8: s goes below m and takes its left edge and width.
QRect snapRect(int state, const QRect& s, const QRect& m) {
    if (!(state & DockState::Docked)) {
        return s;
    }
    QRect r = s;
    switch (state & DockState::SideMask) {
    case DockState::Above:
        r.moveTop(m.y() - s.height());
        break;
    case DockState::Below:
        r.moveTop(m.y() + m.height());
        break;
    case DockState::Left:
        r.moveLeft(m.x() - s.width());
        break;
    case DockState::Right:
        r.moveLeft(m.x() + m.width());
        break;
    }
    const int side = state & DockState::SideMask;
    if (side == DockState::Above || side == DockState::Below) {
        const Span x = alignSpan(state, {r.x(), r.width()}, {m.x(), m.width()});
        r = QRect(x.start, r.y(), x.length, r.height());
    } else {
        const Span y = alignSpan(state, {r.y(), r.height()}, {m.y(), m.height()});
        r = QRect(r.x(), y.start, r.width(), y.length);
    }
    return r;
}

int placeForOpening(const QRect& s, const QRect& m, const QRect& screen, QRect* placed) {
    QRect ignored;
    if (!placed) {
        placed = &ignored;
    }
    // A screen from 0 to 1080 with m at 100, 500 high, leaves 480 below, so an s 300 high opens at
    // 600. An exact fit counts as no room.
    const int roomBelow = screen.y() + screen.height() - m.y() - m.height();
    const int roomAbove = m.y() - screen.y();
    if (s.height() < roomBelow) {
        *placed = QRect(m.x(), m.y() + m.height(), s.width(), s.height());
        return DockState::Docked | DockState::Below | DockState::LeadingAligned |
               DockState::TrailingAligned;
    }
    if (s.height() < roomAbove) {
        *placed = QRect(m.x(), m.y() - s.height(), s.width(), s.height());
        return DockState::Docked | DockState::Above | DockState::LeadingAligned |
               DockState::TrailingAligned;
    }
    *placed = s;
    return 0;
}
