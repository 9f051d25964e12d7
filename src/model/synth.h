#pragma once
// Synthetic projects that look like the instrument's own: the demo, the benchmarks and the
// tests use them instead of binary fixtures. Deterministic for a given seed.

#include "model/archive.h"

#include <QByteArray>

// Fills `a` with `records` drops (clamped to 0..2047) in series of 1..10 drops, with name
// tables, and forms the series.
void synthesizeArchive(Archive& a, int records, uint64_t seed);

// A comment file ("Comment.ini" bytes) with comments for some of the archive's series.
QByteArray synthesizeComments(const Archive& a, uint64_t seed);
