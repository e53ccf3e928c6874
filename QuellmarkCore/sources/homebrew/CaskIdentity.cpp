// The identity evidence of a cask: names and identifiers compared through normalised keys.

#include <algorithm>
#include <map>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/MozillaChannel.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/TextRuns.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

// Pieces of `text` between any of `separators`, empty pieces dropped.
std::vector<std::string> identitySplit(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The last "."-separated piece of an identifier; empty when it has none.
std::string identityLastPart(std::string_view identifier) {
    auto parts = identitySplit(identifier, ".");
    return parts.empty() ? std::string() : parts.back();
}

std::string identityPathLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string identityWithoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Every application name of the cask: its `app` lists, then its installed application names.
template <class Visit>
void eachInstalledAppName(const Cask::CaskEntry& cask, Visit visit) {
    if (!cask.artifacts) {
        return;
    }
    for (const auto& artifact : *cask.artifacts) {
        if (artifact.app) {
            for (const auto& name : *artifact.app) {
                visit(name);
            }
        }
        for (const auto& name : artifact.installedAppNames) {
            visit(name);
        }
    }
}

bool identityIsLetter(std::string_view text, std::size_t byteOffset) {
    const auto points = unicode::codePoints(text.substr(byteOffset));
    return !points.empty() && unicode::isLetter(points.front());
}

std::set<std::string> withoutWords(std::set<std::string> words, const std::set<std::string>& drop) {
    for (const auto& word : drop) {
        words.erase(word);
    }
    return words;
}

std::set<std::string> identityWordsSplitting(const std::vector<std::string>& pieces) {
    std::set<std::string> words;
    for (const auto& piece : pieces) {
        for (auto& word : identitySplit(piece, "-_")) {
            if (!CaskIdentity::generic().contains(word)) {
                words.insert(std::move(word));
            }
        }
    }
    return words;
}

}  // namespace

// --- CaskIdentity ---

const std::set<std::string, std::less<>>& CaskIdentity::forges() {
    static const std::set<std::string, std::less<>> hosts{
        "github.com", "gitlab.com", "codeberg.org", "sourceforge.net", "bitbucket.org"};
    return hosts;
}

const std::set<std::string, std::less<>>& CaskIdentity::generic() {
    static const std::set<std::string, std::less<>> words{
        "com",    "org",      "net",       "io",          "app",       "co",
        "uk",     "de",       "fr",        "me",          "dev",       "cloud",
        "ai",     "group",    "inc",       "ltd",         "llc",       "software",
        "apps",   "mac",      "macos",     "osx",         "desktop",   "www",
        "github", "gitlab",   "codeberg",  "sourceforge", "bitbucket", "pages",
        "sites",  "download", "downloads", "releases",    "info",      "eu"};
    return words;
}

std::set<std::string> CaskIdentity::components(std::string_view identifier) {
    std::set<std::string> words;
    for (auto& word : identitySplit(unicode::lowercased(identifier), ".-_")) {
        if (!generic().contains(word)) {
            words.insert(std::move(word));
        }
    }
    return words;
}

std::set<std::string> CaskIdentity::homepageComponents(const std::optional<std::string>& homepage) {
    if (!homepage) {
        return {};
    }
    const auto url = Url::parse(*homepage);
    if (!url || url->host().empty()) {
        return {};
    }
    const std::string host = unicode::lowercased(url->host());
    const auto labels = identitySplit(host, ".");
    std::vector<std::string> base;
    if (host.ends_with(".github.io") || host.ends_with(".gitlab.io")) {
        if (!labels.empty()) {
            base.push_back(labels.front());
        }
    } else if (forges().contains(host)) {
        const auto path = identitySplit(url->path(), "/");
        if (!path.empty()) {
            base.push_back(unicode::lowercased(path.front()));
        }
    } else {
        base = labels;
    }
    return identityWordsSplitting(base);
}

bool CaskIdentity::contradicts(std::string_view bundleID, const std::vector<std::string>& caskIDs,
                               const std::optional<std::string>& homepage,
                               const std::set<std::string>& productWords) {
    if (bundleID.find('.') == std::string_view::npos) {
        return false;
    }
    std::vector<std::string> kept;
    for (const auto& id : caskIDs) {
        if (id.find('.') != std::string::npos) {
            kept.push_back(id);
        }
    }
    if (kept.empty()) {
        return false;
    }
    const auto own = components(bundleID);
    if (own.empty()) {
        return false;
    }
    bool anyShared = false;
    for (const auto& id : kept) {
        std::set<std::string> shared;
        std::ranges::set_intersection(components(id), own, std::inserter(shared, shared.end()));
        if (!shared.empty()) {
            anyShared = true;
        }
        if (!withoutWords(shared, productWords).empty()) {
            return false;  // a vendor word is shared
        }
    }
    if (!anyShared) {
        return true;
    }
    const auto vendorWords = withoutWords(own, productWords);
    if (!vendorWords.empty()) {
        const auto siteWords = withoutWords(homepageComponents(homepage), productWords);
        if (siteWords.empty()) {
            return false;
        }
        return std::ranges::none_of(vendorWords,
                                    [&](const std::string& w) { return siteWords.contains(w); });
    }
    return std::ranges::any_of(kept, [&](const std::string& id) {
        return productWords.contains(unicode::lowercased(identityLastPart(id))) &&
               !withoutWords(components(id), productWords).empty();
    });
}

std::optional<std::string> CaskIdentity::suiteApp(const std::vector<std::string>& quits,
                                                  const std::set<std::string>& productWords,
                                                  std::string_view bundleID) {
    if (bundleID.find('.') == std::string_view::npos ||
        std::ranges::none_of(quits, [&](const std::string& quit) {
            return unicode::equalsIgnoringCase(quit, bundleID);
        })) {
        return std::nullopt;
    }
    std::set<std::string> products;
    for (const auto& word : productWords) {
        products.insert(Cask::normalized(word));
    }
    if (products.contains(Cask::normalized(identityLastPart(bundleID)))) {
        return std::nullopt;
    }
    for (const auto& quit : quits) {
        if (!unicode::equalsIgnoringCase(quit, bundleID) &&
            products.contains(Cask::normalized(identityLastPart(quit))) &&
            Cask::samePublisher(quit, bundleID)) {
            return quit;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> CaskIdentity::ownApps(
    const std::vector<std::string>& identifiers, const std::vector<std::string>& shipped) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& file : shipped) {
        const auto key = Cask::normalized(identityWithoutExtension(file));
        if (key.empty()) {
            continue;
        }
        for (const auto& identifier : identifiers) {
            if (Cask::normalized(identityLastPart(identifier)) != key) {
                continue;
            }
            if (seen.emplace(unicode::lowercased(identifier), file).second) {
                pairs.emplace_back(identifier, file);
            }
        }
    }
    return pairs;
}

CaskIdentity::Resolution CaskIdentity::resolve(const std::vector<Record>& records) {
    // Ordered maps keep the walk independent of hashing; the result does not depend on it.
    std::map<std::string, std::set<std::string>> strongOwners;
    std::map<std::string, std::set<std::string>> weakOwners;
    for (const auto& record : records) {
        for (const auto& id : record.strong) {
            strongOwners[unicode::lowercased(id)].insert(record.token);
        }
        for (const auto& id : record.weak) {
            weakOwners[unicode::lowercased(id)].insert(record.token);
        }
    }
    Resolution resolution;
    for (const auto& [id, owners] : weakOwners) {
        if (owners.size() == 1) {
            resolution.index[id] = *owners.begin();
            resolution.weakOnly.insert(id);
        }
    }
    for (const auto& [id, owners] : strongOwners) {
        if (owners.size() == 1) {
            resolution.index[id] = *owners.begin();
        } else {
            resolution.index.erase(id);
        }
        resolution.weakOnly.erase(id);
    }
    return resolution;
}

// --- Computed members of a cask ---

std::vector<std::string> Cask::CaskEntry::publishedIDs() const {
    std::vector<std::string> ids;
    if (artifacts) {
        for (const auto& artifact : *artifacts) {
            ids.insert(ids.end(), artifact.strongIDs.begin(), artifact.strongIDs.end());
        }
    }
    const auto weak = weakIDs();
    ids.insert(ids.end(), weak.begin(), weak.end());
    return ids;
}

std::vector<std::string> Cask::CaskEntry::weakIDs() const {
    std::vector<std::string> ids;
    if (!artifacts) {
        return ids;
    }
    bool anyNameBound = false;
    for (const auto& artifact : *artifacts) {
        ids.insert(ids.end(), artifact.weakIDs.begin(), artifact.weakIDs.end());
        anyNameBound = anyNameBound || !artifact.nameBoundIDs.empty();
    }
    if (!anyNameBound) {
        return ids;
    }
    const auto own = ownNames();
    for (const auto& artifact : *artifacts) {
        for (const auto& id : artifact.nameBoundIDs) {
            if (own.contains(normalized(identityLastPart(id)))) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

std::vector<std::string> Cask::CaskEntry::packageReceiptIDs() const {
    std::vector<std::string> ids;
    if (artifacts) {
        for (const auto& artifact : *artifacts) {
            ids.insert(ids.end(), artifact.packageIDs.begin(), artifact.packageIDs.end());
        }
    }
    return ids;
}

std::vector<std::string> Cask::CaskEntry::quitIDs() const {
    std::vector<std::string> ids;
    if (artifacts) {
        for (const auto& artifact : *artifacts) {
            ids.insert(ids.end(), artifact.quitIDs.begin(), artifact.quitIDs.end());
        }
    }
    return ids;
}

std::set<std::string> Cask::CaskEntry::ownNames() const {
    std::set<std::string> names;
    eachInstalledAppName(*this, [&](const std::string& name) {
        if (auto key = normalized(identityWithoutExtension(identityPathLastComponent(name)));
            !key.empty()) {
            names.insert(std::move(key));
        }
    });
    if (name) {
        for (const auto& display : *name) {
            if (auto key = normalized(display); !key.empty()) {
                names.insert(std::move(key));
            }
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> Cask::CaskEntry::ownApps() const {
    std::vector<std::string> shipped;
    if (artifacts) {
        for (const auto& artifact : *artifacts) {
            shipped.insert(shipped.end(), artifact.shippedApps.begin(), artifact.shippedApps.end());
        }
    }
    return CaskIdentity::ownApps(publishedIDs(), shipped);
}

// --- Name and identifier tests ---

std::string Cask::normalized(std::string_view text) {
    return unicode::lettersAndNumbers(unicode::lowercased(text));
}

std::set<std::string> Cask::productWords(std::string_view token,
                                         const std::set<std::string>& ownNames) {
    const auto words = identitySplit(unicode::lowercased(token), "-");
    std::set<std::string> kept;
    for (const auto& word : words) {
        if (std::ranges::any_of(ownNames, [&](const std::string& own) {
                return own.find(word) != std::string::npos;
            })) {
            kept.insert(word);
        }
    }
    if (kept.empty()) {
        kept.insert(words.begin(), words.end());
    }
    return kept;
}

bool Cask::samePublisher(std::string_view a, std::string_view b) {
    const auto left = identitySplit(unicode::lowercased(a), ".");
    const auto right = identitySplit(unicode::lowercased(b), ".");
    return left.size() >= 2 && right.size() >= 2 && left[0] == right[0] && left[1] == right[1];
}

bool Cask::quitsAnotherApp(const std::vector<std::string>& quitIDs, std::string_view bundleID) {
    if (quitIDs.empty() || bundleID.find('.') == std::string_view::npos) {
        return false;
    }
    return std::ranges::none_of(quitIDs, [&](const std::string& quit) {
        return unicode::equalsIgnoringCase(quit, bundleID) || samePublisher(quit, bundleID);
    });
}

bool Cask::installs(const CaskEntry& cask, std::string_view fileName) {
    const auto wanted = unicode::lowercased(fileName);
    bool found = false;
    eachInstalledAppName(cask, [&](const std::string& name) {
        found = found || unicode::lowercased(identityPathLastComponent(name)) == wanted;
    });
    return found;
}

bool Cask::receipt(std::string_view receiptID, std::string_view bundleID) {
    if (bundleID.empty()) {
        return false;
    }
    const auto id = unicode::lowercased(receiptID);
    const auto bundle = unicode::lowercased(bundleID);
    return id == bundle || id == bundle + ".pkg";
}

bool Cask::soleReceipt(const CaskEntry& cask, std::string_view bundleID) {
    const auto ids = cask.packageReceiptIDs();
    return ids.size() == 1 && receipt(ids.front(), bundleID);
}

bool Cask::tokenBegins(std::string_view token, std::string_view name) {
    const auto t = normalized(token);
    const auto n = normalized(name);
    return !t.empty() && !n.empty() && (t.starts_with(n) || n.starts_with(t));
}

bool Cask::tokenMatches(std::string_view token, std::string_view name) {
    if (tokenBegins(token, name)) {
        return true;
    }
    const auto t = normalized(token);
    if (t.empty() || normalized(name).empty()) {
        return false;
    }
    std::vector<std::string> words;
    bool dropped = false;
    std::string word;
    auto flush = [&] {
        if (word.empty()) {
            return;
        }
        if (std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) {
            dropped = true;
        } else {
            words.push_back(word);
        }
        word.clear();
    };
    for (char32_t c : unicode::codePoints(name)) {
        if (unicode::isWhitespace(c) || unicode::isNewline(c)) {
            flush();
        } else {
            const char32_t one[] = {c};
            word += unicode::fromCodePoints(one);
        }
    }
    flush();
    if (!dropped) {
        return false;
    }
    std::string joined;
    for (const auto& w : words) {
        joined += joined.empty() ? w : " " + w;
    }
    return normalized(joined) == t;
}

bool Cask::names(const CaskEntry& cask, std::string_view appName, std::string_view fileName) {
    if (tokenBegins(cask.token, appName) || tokenBegins(cask.token, fileName)) {
        return true;
    }
    const auto bundle = unicode::lowercased(std::string(fileName) + ".app");
    bool named = false;
    eachInstalledAppName(cask, [&](const std::string& name) {
        named = named || unicode::lowercased(identityPathLastComponent(name)) == bundle;
    });
    if (named || !cask.name) {
        return named;
    }
    const auto appKey = normalized(appName);
    const auto fileKey = normalized(fileName);
    return std::ranges::any_of(*cask.name, [&](const std::string& display) {
        const auto key = normalized(display);
        return !key.empty() && (key == appKey || key == fileKey);
    });
}

bool Cask::namesAnotherProduct(const CaskEntry& cask, std::string_view appName,
                               std::string_view fileName) {
    std::vector<std::string> keys;
    for (auto key : {normalized(appName), normalized(fileName)}) {
        if (!key.empty()) {
            keys.push_back(std::move(key));
        }
    }
    const auto own = cask.ownNames();
    if (own.empty() || keys.empty()) {
        return false;
    }
    if (std::ranges::any_of(keys, [&](const std::string& key) { return own.contains(key); })) {
        return false;
    }
    for (const auto& key : keys) {
        for (const auto& name : own) {
            if (name.size() < key.size() && key.starts_with(name) &&
                identityIsLetter(key, name.size())) {
                return true;
            }
        }
    }
    return false;
}

bool Cask::namesTheEdition(std::string_view edition, const InstalledApp& app) {
    const auto text = unicode::lowercased(app.name + " " + app.fileName());
    std::string run;
    bool found = false;
    auto flush = [&] {
        found = found || (!run.empty() && run == edition);
        run.clear();
    };
    for (char32_t c : unicode::codePoints(text)) {
        if (unicode::isLetter(c) || unicode::isDecimalDigit(c)) {
            const char32_t one[] = {c};
            run += unicode::fromCodePoints(one);
        } else {
            flush();
        }
    }
    flush();
    return found || unicode::lowercased(app.bundleID).ends_with(edition);
}

const Cask::CaskEntry* Cask::mainCask(
    const CaskEntry& cask, const std::unordered_map<std::string, const CaskEntry*>& byToken) {
    const auto token = unicode::lowercased(cask.token);
    const auto at = token.find('@');
    if (at == std::string::npos) {
        return nullptr;
    }
    const auto suffix = std::string_view(token).substr(at + 1);
    if (suffix.empty() ||
        !std::ranges::all_of(suffix, [](char c) { return c >= '0' && c <= '9'; })) {
        return nullptr;
    }
    const auto found = byToken.find(token.substr(0, at));
    return found == byToken.end() ? nullptr : found->second;
}

std::optional<Cask::MozillaBundleChannel> Cask::mozillaChannel(const InstalledApp& app) {
    return mozillaChannel(app.bundleID, app.path.filePath(), [](const std::filesystem::path& b) {
        return MozillaChannel::declared(b);
    });
}

std::optional<Cask::MozillaBundleChannel> Cask::mozillaChannel(std::string_view bundleID,
                                                               const std::filesystem::path& bundle,
                                                               const ChannelReader& declared) {
    const auto id = unicode::lowercased(bundleID);
    std::string base;
    if (id == "org.mozilla.firefox") {
        base = "firefox";
    } else if (id == "org.mozilla.thunderbird") {
        base = "thunderbird";
    } else {
        return std::nullopt;
    }
    auto channel = declared(bundle);
    if (!channel) {
        return std::nullopt;
    }
    return MozillaBundleChannel{std::move(base), std::move(*channel)};
}

std::optional<std::string> Cask::mozillaToken(std::string_view base, std::string_view channel) {
    static const std::map<std::pair<std::string_view, std::string_view>, std::string_view> tokens{
        {{"firefox", "release"}, "firefox"},         {{"firefox", "beta"}, "firefox@beta"},
        {{"firefox", "esr"}, "firefox@esr"},         {{"thunderbird", "release"}, "thunderbird"},
        {{"thunderbird", "esr"}, "thunderbird@esr"},
    };
    const auto found = tokens.find({base, channel});
    return found == tokens.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool Cask::isPrerelease(std::string_view token) {
    static constexpr std::string_view kPrereleaseWords[] = {
        "nightly", "beta", "dev", "rc", "canary", "preview", "insiders", "alpha"};
    if (const auto at = token.find('@'); at != std::string_view::npos) {
        const auto suffix = unicode::lowercased(token.substr(at + 1));
        return std::ranges::any_of(kPrereleaseWords,
                                   [&](std::string_view word) { return suffix.starts_with(word); });
    }
    for (const auto& part : identitySplit(token, "-")) {
        if (std::ranges::find(kPrereleaseWords, part) != std::end(kPrereleaseWords)) {
            return true;
        }
    }
    return false;
}

}  // namespace quellmark
