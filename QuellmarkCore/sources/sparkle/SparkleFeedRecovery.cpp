#include "QuellmarkCore/sources/sparkle/SparkleFeedRecovery.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/platform/ExecutableStrings.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <system_error>

namespace quellmark {
namespace {

namespace fs = std::filesystem;

// The project's own documentation and sample feeds are never an application's feed.
constexpr std::string_view kSparkleProjectHost = "sparkle-project.org";
constexpr std::size_t kMostCandidates = 3;

fs::path bundlePath(const InstalledApp& app) {
    return app.path.filePath();
}

bool carriesSparkle(const InstalledApp& app) {
    std::error_code error;
    const auto status =
        fs::symlink_status(bundlePath(app) / "Contents/Frameworks/Sparkle.framework", error);
    return !error && fs::exists(status);
}

std::optional<plist::Dictionary> infoPlist(const InstalledApp& app) {
    return plist::readDictionary(bundlePath(app) / "Contents/Info.plist");
}

// "Contents/MacOS/<CFBundleExecutable>"; a name that would leave that folder reads nothing.
std::optional<fs::path> executablePath(const InstalledApp& app, const plist::Dictionary& info) {
    const auto found = info.find("CFBundleExecutable");
    if (found == info.end()) {
        return std::nullopt;
    }
    const std::string* name = found->second.as<std::string>();
    if (name == nullptr || name->empty() || *name == "." || *name == ".." ||
        name->find('/') != std::string::npos || name->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return bundlePath(app) / "Contents/MacOS" / *name;
}

// The text as written must say "https": the URL type lower-cases schemes.
bool writtenAsHttps(std::string_view text) {
    return text.starts_with("https:");
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

std::vector<std::string> hostLabels(const Url& url) {
    std::vector<std::string> labels;
    const std::string host = unicode::lowercased(url.host());
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        if (dot > start) {
            labels.push_back(host.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return labels;
}

// Lower-cased words: runs of letters and digits.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::vector<char32_t> current;
    for (const char32_t c : unicode::codePoints(unicode::lowercased(text))) {
        if (unicode::isLetter(c) || unicode::isDecimalDigit(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            result.push_back(unicode::fromCodePoints(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        result.push_back(unicode::fromCodePoints(current));
    }
    return result;
}

}  // namespace

std::string_view SparkleFeedRecovery::rawValue(Origin origin) noexcept {
    switch (origin) {
        case Origin::defaults:
            return "defaults";
        case Origin::homebrew:
            return "homebrew";
        case Origin::executable:
            return "executable";
    }
    return {};
}

std::optional<SparkleFeedRecovery::Origin> SparkleFeedRecovery::origin(
    std::string_view raw) noexcept {
    for (const Origin origin : {Origin::defaults, Origin::homebrew, Origin::executable}) {
        if (rawValue(origin) == raw) {
            return origin;
        }
    }
    return std::nullopt;
}

SparkleFeedRecovery::SparkleFeedRecovery(AppcastsFunction appcasts_,
                                         DefaultsValueFunction defaultsValue_,
                                         std::shared_ptr<HomebrewCaskMatching> homebrewMatcher_,
                                         ExecutableURLsFunction executableURLs_)
    : appcasts(std::move(appcasts_)),
      defaultsValue(std::move(defaultsValue_)),
      homebrewMatcher(std::move(homebrewMatcher_)),
      executableURLs(std::move(executableURLs_)) {
    if (!appcasts) {
        appcasts = [](std::stop_token) { return std::map<std::string, Url>{}; };
    }
    if (!defaultsValue) {
        defaultsValue = [](const std::string& domain, const std::string& key) {
            return readDefaults(domain, key, other_app_preferences::copyValue);
        };
    }
    if (!executableURLs) {
        executableURLs = [](const fs::path& executable) { return urlsInStrings(executable); };
    }
}

std::vector<SparkleFeedRecovery::Found> SparkleFeedRecovery::candidates(
    const InstalledApp& app, std::stop_token stop) const {
    std::vector<Found> found;
    if (auto candidate = defaultsCandidate(app)) {
        found.push_back(std::move(*candidate));
    }
    try {
        if (auto candidate = homebrewCandidate(app, stop)) {
            found.push_back(std::move(*candidate));
        }
    } catch (const CancelledError&) {
        // A cancelled match is no match; the executable is still read.
    }
    for (auto& candidate : executableCandidates(app)) {
        found.push_back(std::move(candidate));
    }
    return found;
}

std::optional<SparkleFeedRecovery::Found> SparkleFeedRecovery::defaultsCandidate(
    const InstalledApp& app) const {
    if (!carriesSparkle(app)) {
        return std::nullopt;
    }
    std::string domain = app.bundleID;
    if (const auto info = infoPlist(app)) {
        const auto found = info->find("SUDefaultsDomain");
        if (found != info->end()) {
            if (const std::string* text = found->second.as<std::string>()) {
                domain = *text;
            }
        }
    }
    const auto text = defaultsValue(domain, "SUFeedURL");
    if (!text || !writtenAsHttps(*text)) {
        return std::nullopt;
    }
    auto url = Url::parse(*text);
    if (!url || url->scheme() != "https" || namesOnlyAServer(*url)) {
        return std::nullopt;
    }
    return Found{std::move(*url), Origin::defaults, std::nullopt};
}

std::optional<SparkleFeedRecovery::Found> SparkleFeedRecovery::homebrewCandidate(
    const InstalledApp& app, std::stop_token stop) const {
    if (!app.homebrewToken || !homebrewMatcher) {
        return std::nullopt;
    }
    CaskMatch match;
    try {
        match = homebrewMatcher->identityMatch(app, stop);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    if (match.branch != CaskMatchBranch::brewInstalled || !match.token ||
        unicode::lowercased(*match.token) != unicode::lowercased(*app.homebrewToken)) {
        return std::nullopt;
    }
    std::map<std::string, Url> map;
    try {
        map = appcasts(stop);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    const auto entry = map.find(*app.homebrewToken);
    if (entry == map.end() || entry->second.scheme() != "https") {
        return std::nullopt;
    }
    return Found{entry->second, Origin::homebrew, std::nullopt};
}

std::vector<SparkleFeedRecovery::Found> SparkleFeedRecovery::executableCandidates(
    const InstalledApp& app) const {
    if (!carriesSparkle(app)) {
        return {};
    }
    const auto info = infoPlist(app);
    if (!info) {
        return {};
    }
    const auto key = info->find("SUPublicEDKey");
    const std::string* keyText = key == info->end() ? nullptr : key->second.as<std::string>();
    if (keyText == nullptr || unicode::trimWhitespace(*keyText).empty()) {
        return {};
    }
    // A feed named in the Info.plist, however empty, is the application's own choice.
    if (info->find("SUFeedURL") != info->end()) {
        return {};
    }
    const auto executable = executablePath(app, *info);
    if (!executable) {
        return {};
    }
    std::vector<Found> plain;
    std::vector<Found> withChannel;
    for (auto& url : executableURLs(*executable)) {
        auto channel = channelWord(url);
        auto& group = channel ? withChannel : plain;
        group.push_back(Found{std::move(url), Origin::executable, std::move(channel)});
    }
    plain.insert(plain.end(), std::make_move_iterator(withChannel.begin()),
                 std::make_move_iterator(withChannel.end()));
    if (plain.size() > kMostCandidates) {
        plain.resize(kMostCandidates);
    }
    return plain;
}

std::vector<SparkleFeedRecovery::Found> SparkleFeedRecovery::betaFeedCandidates(
    const InstalledApp& app, const Url& feed) const {
    if (!carriesSparkle(app)) {
        return {};
    }
    const auto feedDomain = domain(feed);
    if (!feedDomain) {
        return {};
    }
    const auto info = infoPlist(app);
    if (!info) {
        return {};
    }
    const auto executable = executablePath(app, *info);
    if (!executable) {
        return {};
    }
    std::vector<Found> found;
    for (auto& url : executableURLs(*executable)) {
        if (found.size() == kMostCandidates) {
            break;
        }
        if (url == feed || domain(url) != feedDomain) {
            continue;
        }
        if (auto channel = channelWord(url)) {
            found.push_back(Found{std::move(url), Origin::executable, std::move(channel)});
        }
    }
    return found;
}

std::optional<std::string> SparkleFeedRecovery::readDefaults(const std::string& domain,
                                                             const std::string& key,
                                                             const PreferenceReader& reader) {
    if (!reader) {
        return std::nullopt;
    }
    const auto value =
        reader(key, domain, other_app_preferences::User::current, other_app_preferences::Host::any);
    if (!value) {
        return std::nullopt;
    }
    if (const std::string* text = value->as<std::string>()) {
        return *text;
    }
    return std::nullopt;
}

std::int32_t SparkleFeedRecovery::stringsCPU(
    std::optional<std::int64_t> hardwareOptionalArm64) noexcept {
    return hardwareOptionalArm64 == 1 ? kCPUArm64 : kCPUX86_64;
}

std::vector<Url> SparkleFeedRecovery::urlsInStrings(const fs::path& executable) {
    return urlsInStrings(executable, stringsCPU(MachineFacts::current()->arm64Setting()));
}

std::vector<Url> SparkleFeedRecovery::urlsInStrings(const fs::path& executable, std::int32_t cpu) {
    std::vector<Url> urls;
    std::set<Url> taken;
    for (const auto& run : ExecutableStrings::read(executable, cpu).addressRuns) {
        if (!run.starts_with("https://")) {
            continue;
        }
        const std::string lower = asciiLower(run);
        const bool looksLikeFeed = lower.ends_with(".xml") || lower.ends_with(".rss") ||
                                   lower.find("appcast") != std::string::npos;
        if (!looksLikeFeed || lower.find(kSparkleProjectHost) != std::string::npos) {
            continue;
        }
        auto url = Url::parse(run);
        if (!url || !taken.insert(*url).second) {
            continue;
        }
        urls.push_back(std::move(*url));
    }
    return urls;
}

std::optional<std::string> SparkleFeedRecovery::channelWord(const Url& url) {
    auto labels = hostLabels(url);
    if (!labels.empty()) {
        labels.pop_back();
    }
    std::string hostPart;
    for (const auto& label : labels) {
        if (!hostPart.empty()) {
            hostPart += '.';
        }
        hostPart += label;
    }
    const auto& known = channelWords();
    for (const auto& text : {hostPart, url.path()}) {
        for (const auto& word : words(text)) {
            if (known.contains(word)) {
                return word;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> SparkleFeedRecovery::domain(const Url& url) {
    const auto labels = hostLabels(url);
    if (labels.size() < 2) {
        return std::nullopt;
    }
    return labels[labels.size() - 2] + "." + labels.back();
}

bool SparkleFeedRecovery::namesOnlyAServer(const Url& url) {
    const std::string& path = url.percentEncodedPath();
    return (path.empty() || path == "/") && !url.query();
}

const std::set<std::string, std::less<>>& SparkleFeedRecovery::channelWords() {
    static const std::set<std::string, std::less<>> words{
        "nightly",  "beta",      "dev",      "rc",          "canary",    "preview",
        "insiders", "alpha",     "unstable", "prerelease",  "candidate", "insider",
        "betas",    "nightlies", "snapshot", "experimental"};
    return words;
}

}  // namespace quellmark
