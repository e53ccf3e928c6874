// Attaching a disk image at the extractor's own mount point, and what a refused mount is told.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/downloads/UnpackFailure.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace quellmark {

namespace {

namespace fs = std::filesystem;

// Answers yes to a licence prompt that asks for yes or no, twice.
constexpr std::string_view kAttachAnswer = "Y\nY\n";

// The text without any run of line breaks at its end.
std::string withoutTrailingBreaks(std::string text) {
    for (;;) {
        if (!text.empty() && (text.back() == '\n' || text.back() == '\v' || text.back() == '\f' || text.back() == '\r')) {
            text.pop_back();
        } else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\xC2\x85") == 0) {
            text.resize(text.size() - 2);
        } else if (text.size() >= 3 && (text.compare(text.size() - 3, 3, "\xE2\x80\xA8") == 0 ||
                                        text.compare(text.size() - 3, 3, "\xE2\x80\xA9") == 0)) {
            text.resize(text.size() - 3);
        } else {
            return text;
        }
    }
}

std::string attachPausesTotal() {
    const double total = std::accumulate(std::begin(Extractor::attachPauses), std::end(Extractor::attachPauses), 0.0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", total);
    return buffer;
}

}  // namespace

std::string Extractor::failureHeader(std::string_view tool, const std::vector<std::string>& arguments,
                                     std::int32_t status, bool stoppedBySignal) {
    std::string header = fs::path(tool).filename().string();
    if (!arguments.empty() && !arguments.front().empty() &&
        std::all_of(arguments.front().begin(), arguments.front().end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
        header += " " + arguments.front();
    }
    header += stoppedBySignal ? " was stopped by signal " : " exited with status ";
    return header + std::to_string(status);
}

void Extractor::attach(const fs::path& image, const fs::path& mountPoint, const ExtractCancellationTest& isCancelled,
                       const DiskImageToolRun& tool, const DiskImageSleep& sleep) {
    const std::vector<std::string> arguments = {"attach",    image.string(), "-nobrowse",       "-readonly",
                                                "-noverify", "-mountpoint",  mountPoint.string()};
    constexpr std::size_t attempts = std::size(attachPauses) + 1;
    for (std::size_t n = 0;; ++n) {
        try {
            tool(std::string(DiskImageTool::path), arguments, std::string(kAttachAnswer), isCancelled);
            return;
        } catch (const ExtractError& error) {
            if (error.kind() != ExtractErrorKind::toolFailed) throw;
            const std::string& text = error.text();
            if (!requiresLicenseAgreement(text) && isTransientAttachFailure(text)) {
                if (n + 1 == attempts) {
                    throw ExtractError::toolFailed(withoutTrailingBreaks(text) + "\nhdiutil attach was tried " +
                                                   std::to_string(attempts) + " times over " + attachPausesTotal() +
                                                   " seconds");
                }
                (sleep ? sleep : diskImageSleep)(attachPauses[n]);
                if (isCancelled && isCancelled()) throw CancelledError();
                // A half-finished attach must not block the next one.
                DiskImageMounts::detachOwnMount(mountPoint, tool, sleep);
                continue;
            }
            if (unicode::lowercased(text).find("no mountable file systems") != std::string::npos) {
                throw ExtractError::toolFailed(withoutTrailingBreaks(text) + "\n" +
                                               fileSystemsNote(image, tool, isCancelled));
            }
            throw;
        }
    }
}

std::vector<std::string> Extractor::fileSystems(std::string_view imageInfo) {
    std::vector<std::string> names;
    const auto root = diskImagePropertyList(imageInfo);
    if (!root) return names;
    const auto* outer = root->find("partitions");
    const auto* inner = outer != nullptr ? outer->find("partitions") : nullptr;
    const auto* partitions = inner != nullptr ? inner->as<plist::Array>() : nullptr;
    if (partitions == nullptr) return names;
    for (const auto& partition : *partitions) {
        if (!partition.is<plist::Dictionary>()) return {};
    }
    for (const auto& partition : *partitions) {
        const auto* value = partition.find("partition-filesystems");
        const auto* fileSystems = value != nullptr ? value->as<plist::Dictionary>() : nullptr;
        if (fileSystems == nullptr) continue;
        // The dictionary's keys come in ascending order.
        for (const auto& [name, ignored] : *fileSystems) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

std::string Extractor::fileSystemsNote(const fs::path& image, const DiskImageToolRun& tool,
                                       const ExtractCancellationTest& isCancelled) {
    std::string output;
    try {
        output = tool(std::string(DiskImageTool::path), {"imageinfo", "-plist", image.string()}, std::nullopt,
                      isCancelled);
    } catch (const CancelledError&) {
        throw;
    } catch (const ExtractError& error) {
        if (error.kind() == ExtractErrorKind::toolFailed) {
            return unpack_failure::detail(error.text()).value_or("hdiutil imageinfo failed and printed nothing");
        }
        return "hdiutil imageinfo could not be run";
    } catch (const std::exception&) {
        return "hdiutil imageinfo could not be run";
    }
    const auto names = fileSystems(output);
    if (names.empty()) return "hdiutil imageinfo reads no file system in the image";
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return "hdiutil imageinfo reads " + joined + " in the image, " + std::string(refusedMountNote);
}

}  // namespace quellmark
