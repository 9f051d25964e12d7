#pragma once
// Per-series comments. While the program runs they live in an ini file ("Comment.ini",
// section "Comment", one key per series number); the project file carries that file's bytes.
// A comment is one ini value, so its line breaks are encoded: LF as U+0001, CR dropped.

#include "model/archive.h"

#include <QString>

class IniFile;

inline constexpr char16_t CommentSection[] = u"Comment";
inline constexpr char16_t CommentFileBaseName[] = u"Comment.ini";

// LF becomes U+0001, CR is dropped.
QString CRLFtoOne(const QString& text);
// U+0001 becomes CR LF.
QString OneToCRLF(const QString& text);

// The comment of series k with CR LF restored; empty for an empty archive or no comment.
QString GetComment(const Archive& a, const IniFile& store, int k);
// Stores the comment of series k (k in 0..2046); an empty text removes the key.
bool putComment(const Archive& a, IniFile& store, int k, const QString& text);
// Removes the comment of series k.
bool deleteComment(const Archive& a, IniFile& store, int k);
