#pragma once
// Unpacking a smartphone project (a zip archive) into a folder of ours.
//
// The archive comes from outside, so every member name is checked before anything is
// written: a name that is absolute, carries a drive letter, climbs out with "..", or holds a
// NUL refuses the whole archive. Member sizes are bounded too, so that a small archive cannot
// fill the disk.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct ZipLimits {
    int64_t maxMemberBytes = int64_t(64) << 20;
    int64_t maxTotalBytes = int64_t(512) << 20;
    int64_t maxMembers = 65536;
};

enum class ZipExtractResult {
    Ok,
    TooFewMembers, // fewer than two members: not a project
    Failed,        // cannot be read, a refused name or size, or a write failed
};

// Extracts every member of `zipPath` in archive order below `folder` (which must exist and
// end with '/'), keeping the subfolders. `beforeMember(i, n)` is called before member i of n.
// Names and sizes of all members are checked before the first byte is written.
ZipExtractResult extractZip(const QString& zipPath, const QString& folder, const ZipLimits& limits,
                            const std::function<void(int64_t i, int64_t n)>& beforeMember,
                            QString* error = nullptr);

// A name from outside (a member name, a file name written in the document) as a path below
// our folder: the parts joined with '/', empty parts and "." dropped, "/" and "\" both taken
// as separators. nullopt when it would leave the folder: a ".." part (or any part made only
// of dots and blanks, which Windows reads as a step up), a NUL, a drive letter, or, unless
// `leadingSeparatorAllowed`, a leading separator. An empty result names the folder itself.
std::optional<QString> pathBelowFolder(const QString& name, bool leadingSeparatorAllowed);
