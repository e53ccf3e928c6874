#pragma once
// What a download's file name says about its processor, relative to this Mac's architecture
// ("arm64" for Apple silicon, anything else for Intel).
// Thread contract: pure functions; any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

enum class DownloadArchitecture {
    native,      // names this Mac's processor family and not the other one
    universal,   // names neither family but says "universal"
    other,       // names the other family, whether or not it also names this Mac's
    unlabelled,  // names no family and does not say "universal"
};

namespace download_architecture {

/// The words that name Apple silicon: "arm64", "aarch64", "apple-silicon", "apple_silicon",
/// "applesilicon". Appcasts compare them exactly, case included.
std::span<const std::string_view> appleSiliconTokens();

/// Whether an already lower-cased name (or path) names the Apple-silicon build; the case is not
/// changed here.
bool namesAppleSilicon(std::string_view text);

/// The label of a file name (a last path component) for this Mac's architecture.
DownloadArchitecture label(std::string_view fileName, std::string_view architecture);

/// The words of a text: its runs of letters and digits (Unicode letters and numbers count),
/// split at every other character, empty runs dropped. The case is not changed.
std::vector<std::string> words(std::string_view text);

}  // namespace download_architecture

}  // namespace quellmark
