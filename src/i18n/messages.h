#pragma once
// The bilingual message catalogue: every user-visible text of the program as a
// Russian/English pair, picked by the language flag at the moment it is shown.

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// 0 = Russian, 1 = English. Written only on the user-interface thread; the USB
// worker reads it while building status texts, hence atomic.
extern std::atomic<int32_t> LanguageFlag;

constexpr int LangRussian = 0;
constexpr int LangEnglish = 1;
constexpr int MessageCount = 203;

// Column 0 Russian, column 1 English; UTF-16 literals, never changed at run time.
extern const std::array<std::array<const char16_t*, 2>, MessageCount> Messages;

// Entry n in the given language (0 or 1); an empty text for n outside 0..202.
QString Msg(int n, int language);
// Entry n in the current language (LanguageFlag).
QString Msg(int n);
// A local pair under the same rule: Russian when LanguageFlag is 0, else English.
QString Tr(const char16_t* russian, const char16_t* english);
