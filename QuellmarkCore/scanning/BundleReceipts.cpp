#include "QuellmarkCore/scanning/BundleReceipts.hpp"

#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

// What follows the last "." of the last component; nothing for a name that only starts with one.
std::string_view extensionOf(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

std::vector<std::string> bundleFolders(const std::string& listing,
                                       const BundleReceipts::BundleKind& isBundleKind) {
    std::set<std::string> kept;
    std::size_t start = 0;
    while (start <= listing.size()) {
        auto end = listing.find('\n', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        std::string line = listing.substr(start, end - start);
        if (!line.empty() && isBundleKind(extensionOf(line))) {
            kept.insert(std::move(line));
        }
        start = end + 1;
    }
    return {kept.begin(), kept.end()};
}

bool installedBy(std::string_view bundle, std::string_view folder) {
    if (bundle.size() < folder.size() + 1) {
        return false;
    }
    const auto tail = bundle.substr(bundle.size() - folder.size() - 1);
    return tail[0] == '/' && tail.substr(1) == folder;
}

}  // namespace

BundleReceipts::BundleReceipts(MacTools tools, ReceiptExists receiptExists)
    : tools_(std::move(tools)), receiptExists_(std::move(receiptExists)) {}

bool BundleReceipts::fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::filesystem::path BundleReceipts::receiptFile(std::string_view identifier) {
    return paths::rooted(std::filesystem::path("/var/db/receipts") /
                         (std::string(identifier) + ".plist"));
}

bool BundleReceipts::isSafeIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier.front() != '-' &&
           identifier.find('/') == std::string_view::npos &&
           identifier.find("..") == std::string_view::npos;
}

BundleReceipts::CaskTokens BundleReceipts::caskTokens(const std::vector<std::string>& bundlePaths,
                                                      const BundleKind& isBundleKind,
                                                      const ReceiptIndex& receiptIndex,
                                                      std::stop_token stop) const {
    CaskTokens result;
    for (const auto& [identifier, token] : receiptIndex) {
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        if (!isSafeIdentifier(identifier)) {
            Log::engine().notice("skipped the unsafe package receipt identifier {}",
                                 privateValue(identifier));
            continue;
        }
        if (!receiptExists_(receiptFile(identifier))) {
            continue;
        }
        ToolOutcome outcome;
        try {
            outcome =
                tools_.run(MacTool::pkgutil, {"--files", identifier, "--only-dirs"},
                           {.timeoutSeconds = timeLimitSeconds, .outputLimit = outputLimit}, stop);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            Log::engine().info("could not list the folders of receipt {}: {}", identifier,
                               error.what());
            continue;
        }
        const auto* finished = std::get_if<CommandResult>(&outcome);
        if (finished == nullptr || finished->status != 0) {
            continue;
        }
        const auto folders = bundleFolders(finished->stdout, isBundleKind);
        for (const auto& bundle : bundlePaths) {
            if (result.contains(bundle)) {
                continue;
            }
            for (const auto& folder : folders) {
                if (installedBy(bundle, folder)) {
                    result.emplace(bundle, token);
                    break;
                }
            }
        }
    }
    return result;
}

BundleReceipts::CaskTokens BundleReceipts::caskTokens(const std::vector<AudioPluginBundle>& plugins,
                                                      const ReceiptIndex& receiptIndex,
                                                      std::stop_token stop) const {
    std::vector<std::string> paths;
    paths.reserve(plugins.size());
    for (const auto& plugin : plugins) {
        paths.push_back(plugin.path.filePath().string());
    }
    return caskTokens(
        paths, [](std::string_view extension) { return audioPluginFormat(extension).has_value(); },
        receiptIndex, stop);
}

}  // namespace quellmark
