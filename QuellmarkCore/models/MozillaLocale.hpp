#pragma once
// The language a Mozilla-family application was built for, read from its "default.locale" (a
// file, or an entry of the "omni.ja" archive beside it), and its translation into the language
// code of a Homebrew cask variant ("zh-hant-tw" gives "zh-Hant-TW").
//
// Thread contract: static functions; `declared` blocks on capped file reads. Any thread; the
// code pattern is made once, thread-safely, on first use.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class MozillaLocale {
  public:
    MozillaLocale() = delete;

    /// The folders searched, in order, relative to the bundle.
    static constexpr std::array<std::string_view, 2> kRoots = {"Contents/Resources/browser",
                                                               "Contents/Resources"};
    static constexpr std::size_t kMaxLocaleBytes = 64;

    /// The first root whose default.locale (file, else omni.ja entry) is not blank decides:
    /// its validated code, or nullopt when that text is no code.
    static std::optional<std::string> declared(const std::filesystem::path& bundle);
    /// The trimmed text when it is a language code (letters, then "-" parts), shorter than 36
    /// bytes; case kept.
    static std::optional<std::string> code(std::string_view defaultLocaleText);
    /// The Homebrew language code: language lower-cased, a script title-cased, a region
    /// upper-cased or a three-digit area; further parts dropped.
    static std::optional<std::string> homebrewLanguage(std::string_view code);
    /// `homebrewLanguage` of what `declared` reads for the bundle (callers pass `declared`).
    static std::optional<std::string> homebrewLanguage(
        const std::filesystem::path& bundle,
        const std::function<std::optional<std::string>(const std::filesystem::path&)>& declared);
};

}  // namespace quellmark
