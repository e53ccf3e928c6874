// The cask source object: loading Homebrew's cask index once and shared, the lookups built from
// it, and the catalogue of the Mac's own Homebrew.

#include <algorithm>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/ErrorText.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

std::string indexPathLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// One fetch and decoding of the whole index; any failure fails the load.
std::shared_ptr<const Cask::Indexes> fetchCaskIndexes(HTTPClient& client, const Url& url,
                                                      std::stop_token stop) {
    const auto body = client.get(url, std::move(stop));
    if (!body) {
        // No body is no evidence that Homebrew publishes no casks; serving empty lookups for the
        // whole cache lifetime would make every application unmatched until then.
        throw URLError(URLErrorKind::badServerResponse, "the cask index answered without a body");
    }
    auto casks = Cask::decodeIndex(
        std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    return Cask::Indexes::building(std::move(casks));
}

}  // namespace

std::shared_ptr<const Cask::Indexes> Cask::Indexes::building(std::vector<CaskEntry> casks) {
    auto built = std::make_shared<Indexes>();
    built->entries = std::move(casks);
    std::vector<CaskIdentity::Record> active;
    std::vector<CaskIdentity::Record> retired;
    for (const auto& entry : built->entries) {
        const auto token = unicode::lowercased(entry.token);
        built->byToken[token] = &entry;

        bool byFile = false;
        bool canLeaveAnApp = false;
        if (entry.artifacts) {
            for (const auto& artifact : *entry.artifacts) {
                canLeaveAnApp = canLeaveAnApp || artifact.canLeaveAnApp;
                auto add = [&](const std::string& name) {
                    auto key = unicode::lowercased(indexPathLastComponent(name));
                    if (!key.empty()) {
                        built->byFileName[key].push_back(&entry);
                        byFile = true;
                    }
                };
                if (artifact.app) {
                    std::ranges::for_each(*artifact.app, add);
                }
                std::ranges::for_each(artifact.installedAppNames, add);
            }
        }
        if (!byFile && canLeaveAnApp && entry.name) {
            for (const auto& display : *entry.name) {
                if (auto key = normalized(display); !key.empty()) {
                    built->byDisplayName[key].push_back(&entry);
                }
            }
        }
        if (!isPrerelease(token) && token.find('@') == std::string::npos) {
            CaskIdentity::Record record{token, {}, entry.weakIDs()};
            if (entry.artifacts) {
                for (const auto& artifact : *entry.artifacts) {
                    record.strong.insert(record.strong.end(), artifact.strongIDs.begin(),
                                         artifact.strongIDs.end());
                }
            }
            (entry.disabled.value_or(false) || entry.deprecated.value_or(false) ? retired : active)
                .push_back(std::move(record));
        }
    }

    auto resolved = CaskIdentity::resolve(active);
    built->byBundleID = std::move(resolved.index);
    built->weakIdentities = std::move(resolved.weakOnly);

    std::unordered_set<std::string> mentioned;
    for (const auto& record : active) {
        for (const auto& id : record.strong) {
            mentioned.insert(unicode::lowercased(id));
        }
        for (const auto& id : record.weak) {
            mentioned.insert(unicode::lowercased(id));
        }
    }
    // A retired cask fills only identifiers that no active cask mentions at all.
    const auto retiredResolution = CaskIdentity::resolve(retired);
    for (const auto& [id, token] : retiredResolution.index) {
        if (mentioned.contains(id) || built->byBundleID.contains(id)) {
            continue;
        }
        built->byBundleID.emplace(id, token);
        if (retiredResolution.weakOnly.contains(id)) {
            built->weakIdentities.insert(id);
        }
    }
    return built;
}

Cask::HomebrewCaskSource(std::shared_ptr<HTTPClient> client, Url indexURL, Platform platform,
                         std::chrono::duration<double> cacheLifetime, DisprovedCasks disprovedCasks,
                         std::shared_ptr<Clock> clock, TaskPool* pool)
    : client_(std::move(client)),
      indexURL_(std::move(indexURL)),
      platform_(std::move(platform)),
      disprovedCasks_(std::move(disprovedCasks)) {
    CoalescedLoad::Settings settings;
    settings.cacheLifetime = cacheLifetime;
    settings.failureLifetime = kFailureLifetime;
    settings.clock = std::move(clock);
    settings.pool = pool;
    // The load holds its own copies of the client and the address, never the source.
    load_ = std::make_unique<CoalescedLoader<Indexes>>(
        std::move(settings),
        [client = client_, url = indexURL_](std::stop_token stop) {
            return fetchCaskIndexes(*client, url, std::move(stop));
        },
        [url = indexURL_](const std::shared_ptr<const Indexes>& indexes,
                          const std::exception_ptr& error) {
            if (error) {
                if (!isCancellation(error)) {
                    Log::category("homebrew")
                        .notice("the cask index {} could not be loaded: {}", url.string(),
                                describeError(error));
                }
            } else {
                Log::category("homebrew")
                    .info("the cask index lists {} casks", indexes->entries.size());
            }
        });
}

Cask::~HomebrewCaskSource() = default;

const Cask::Platform& Cask::platform() const noexcept {
    return platform_;
}

std::shared_ptr<const Cask::Indexes> Cask::loadIndex(std::stop_token stop) {
    return load_->load(std::move(stop));
}

std::shared_ptr<const Cask::Indexes> Cask::storedIndex() const {
    return load_->stored();
}

std::map<std::string, std::string> Cask::packageOnlyReceiptIndex(std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    // Lower-cased receipt identifier to (token, the identifier as that cask writes it).
    std::map<std::string, std::map<std::string, std::string>> claims;
    for (const auto& [token, cask] : indexes->byToken) {
        if (!cask->artifacts) {
            continue;
        }
        const bool packageOnly =
            std::ranges::any_of(*cask->artifacts,
                                [](const Artifact& a) { return a.installsPackage; }) &&
            std::ranges::none_of(*cask->artifacts,
                                 [](const Artifact& a) { return a.app && !a.app->empty(); });
        if (!packageOnly) {
            continue;
        }
        for (const auto& id : cask->packageReceiptIDs()) {
            claims[unicode::lowercased(id)][token] = id;
        }
    }
    std::map<std::string, std::string> result;
    for (const auto& [id, byCask] : claims) {
        std::vector<std::pair<std::string, std::string>> kept;
        for (const auto& [token, written] : byCask) {
            if (!isPrerelease(token) && token.find('@') == std::string::npos) {
                kept.emplace_back(token, written);
            }
        }
        if (kept.empty()) {
            kept.assign(byCask.begin(), byCask.end());
        }
        if (kept.size() == 1) {
            result[kept.front().second] = kept.front().first;
        }
    }
    return result;
}

std::map<std::string, std::string> Cask::screenSaverIndex(std::stop_token stop) {
    return fileNameIndex(&Artifact::screenSavers, std::move(stop));
}

std::map<std::string, std::string> Cask::prefPaneIndex(std::stop_token stop) {
    return fileNameIndex(&Artifact::prefPanes, std::move(stop));
}

std::map<std::string, std::string> Cask::fileNameIndex(std::vector<std::string> Artifact::*names,
                                                       std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    std::map<std::string, std::string> result;
    std::set<std::string> contested;
    for (const auto& [token, cask] : indexes->byToken) {
        if (!cask->artifacts) {
            continue;
        }
        std::set<std::string> files;
        for (const auto& artifact : *cask->artifacts) {
            for (const auto& name : artifact.*names) {
                files.insert(unicode::lowercased(name));
            }
        }
        for (const auto& file : files) {
            if (const auto found = result.find(file);
                found != result.end() && found->second != token) {
                contested.insert(file);
            }
            result[file] = token;
        }
    }
    for (const auto& file : contested) {
        result.erase(file);
    }
    return result;
}

void Cask::adoptHomebrewCatalogue(const std::vector<HomebrewPackage>& packages) {
    std::map<std::string, BrewCask> catalogue;
    for (const auto& package : packages) {
        if (package.kind != HomebrewPackage::Kind::cask || package.availableVersion.empty()) {
            continue;
        }
        const BrewCask cask{package.availableVersion, package.downloadURL, package.sha256};
        catalogue[unicode::lowercased(package.name)] = cask;
        catalogue[unicode::lowercased(package.fullName)] = cask;
    }
    std::lock_guard lock(catalogueMutex_);
    brewCatalogue_ = std::move(catalogue);
}

std::map<std::string, Cask::BrewCask> Cask::brewCatalogue() const {
    std::lock_guard lock(catalogueMutex_);
    return brewCatalogue_;
}

std::set<std::string> Cask::disprovedCasks(const std::string& appID) const {
    return disprovedCasks_ ? disprovedCasks_(appID) : std::set<std::string>{};
}

}  // namespace quellmark
