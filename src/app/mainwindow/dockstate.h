#pragma once
// Docking of the message history window to the main window, as plain arithmetic over the
// outer bounds of both windows, so that the rules can be checked without a window system.
//
// A docking state is 0 (floating) or DockedBit | side | alignment bits.

#include <QRect>

namespace DockState {
constexpr int Docked = 128;
constexpr int SideMask = 3;
constexpr int Above = 0;
constexpr int Below = 1;
constexpr int Left = 2;
constexpr int Right = 3;
// Left edges (above/below) or top edges (left/right) line up.
constexpr int LeadingAligned = 4;
// Right edges (above/below) or bottom edges (left/right) line up.
constexpr int TrailingAligned = 8;
// Edges closer than this count as touching.
constexpr int Catch = 10;
} // namespace DockState

// The state that the history window s takes beside the main window m; both are outer frames.
int checkDockedState(const QRect& s, const QRect& m);

// Where a history window s in the given state belongs beside m; s itself when floating.
QRect snapRect(int state, const QRect& s, const QRect& m);

// Where the history window opens from the status bar: directly below m when it fits on the
// screen (state 141), else directly above (140), both at m's left edge; else 0 and *placed
// is s unchanged.
int placeForOpening(const QRect& s, const QRect& m, const QRect& screen, QRect* placed);
