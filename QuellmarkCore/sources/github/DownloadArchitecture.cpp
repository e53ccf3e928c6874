#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"

#include "QuellmarkCore/support/TextRuns.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <string>
#include <vector>

namespace quellmark::download_architecture {

namespace {

constexpr std::string_view kAppleSiliconWords[] = {"arm64", "aarch64", "apple-silicon",
                                                   "apple_silicon", "applesilicon"};
constexpr std::string_view kIntelWords[] = {"x86_64", "x86-64", "amd64", "intel", "x64"};

bool namesIntel(std::string_view lowered) {
    for (auto word : kIntelWords) {
        if (lowered.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
    return unicode::letterAndNumberRuns(text);
}

std::span<const std::string_view> appleSiliconTokens() {
    return kAppleSiliconWords;
}

bool namesAppleSilicon(std::string_view text) {
    for (auto word : kAppleSiliconWords) {
        if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    std::string_view last = text;
    auto end = text.size();
    while (end > 0 && text[end - 1] == '/') {
        --end;
    }
    if (end > 0) {
        auto slash = text.rfind('/', end - 1);
        last = slash == std::string_view::npos ? text.substr(0, end)
                                               : text.substr(slash + 1, end - slash - 1);
    }
    // The first word is the product's own name and never counts.
    const auto words = download_architecture::words(last);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "silicon") {
            return true;
        }
    }
    return false;
}

DownloadArchitecture label(std::string_view fileName, std::string_view architecture) {
    const std::string lowered = unicode::lowercased(fileName);
    const bool appleSilicon = namesAppleSilicon(lowered);
    const bool intel = namesIntel(lowered);
    const bool thisMac = architecture == "arm64" ? appleSilicon : intel;
    const bool otherFamily = architecture == "arm64" ? intel : appleSilicon;
    if (otherFamily) {
        return DownloadArchitecture::other;
    }
    if (thisMac) {
        return DownloadArchitecture::native;
    }
    if (lowered.find("universal") != std::string::npos) {
        return DownloadArchitecture::universal;
    }
    return DownloadArchitecture::unlabelled;
}

}  // namespace quellmark::download_architecture
