#pragma once
// Reading the instrument's screen, shared by the screen window and vrk12-tool: one
// ScreenshotRd command that fetches all 320 lines. Who carries the command out is the
// caller's business (RunCommand, as for the other long reads); this only makes the command,
// hands it the caller's picture and takes the picture back when the command has ended.
//
// The handler reports its progress through CommandHooks, on whichever thread runs it. The
// hooks installed here forward to the progress functions of the read under way, and to
// nothing once that read has given up, so a worker that finishes a read late never calls
// into a window that has moved on.

#include "usb/instrumentreads.h"
#include "usb/protocol.h"

#include <QByteArray>

#include <functional>

// How a screen read ended.
enum class ScreenReadEnd {
    Complete, // every line came
    Broken,   // a link error or a refusal ended it: the lines before it are new, the rest kept
    NoAnswer, // the instrument was not there or the wait gave up: the picture is untouched
};

// Called on the thread that runs the command (the worker's, in the window).
struct ScreenReadHooks {
    std::function<void()> started;      // before the first line
    std::function<void(int line)> line; // after lines 0, 16, 32 ... 304
    std::function<void()> finished;     // after line 319
};

// Reads the screen into `screen` (ScreenBufferBytes of RGB 5-6-5, line after line; a buffer
// of another size is first made that size, filled with zero). The command gets a copy of
// the picture, so the lines it does not read keep what they were, and `screen` is replaced
// only when the command has ended.
ScreenReadEnd readScreen(QByteArray& screen, const RunCommand& run,
                         const ScreenReadHooks& hooks = {});
