#include "QuellmarkCore/networking/ConnectionLog.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

struct PurposeNames {
    std::string_view raw;
    std::string_view title;
};

// In declaration order, so a case's position is its index.
constexpr std::array<PurposeNames, 12> kConnectionPurposeNames = {{
    {"homebrew", "Homebrew Cask versions"},
    {"appStore", "App Store versions"},
    {"phoneApps", "App Store versions for iPhone and iPad"},
    {"gitHub", "GitHub releases"},
    {"ownFeed", "An app's own feed"},
    {"catalogue", "Quellmark catalogue and the Vesk"},
    {"download", "Download"},
    {"security", "Security advisories"},
    {"selfUpdate", "Quellmark's own updates"},
    {"popular", "Popular apps list"},
    {"report", "Reports you send to Quellmark"},
    {"other", "Other"},
}};

const PurposeNames& purposeNames(ConnectionPurpose purpose) {
    return kConnectionPurposeNames.at(static_cast<std::size_t>(purpose));
}

// The domain itself or a name under it; the dot keeps "notgithub.com" apart from "github.com".
bool isDomainOrBelow(std::string_view host, std::string_view domain) {
    if (domain.empty()) {
        return false;
    }
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool isExactly(std::string_view host, std::string_view name) {
    return !name.empty() && host == name;
}

}  // namespace

std::string_view rawValue(ConnectionPurpose purpose) {
    return purposeNames(purpose).raw;
}

std::optional<ConnectionPurpose> connectionPurposeFromRawValue(std::string_view text) {
    for (const auto purpose : kAllConnectionPurposes) {
        if (purposeNames(purpose).raw == text) {
            return purpose;
        }
    }
    return std::nullopt;
}

std::string title(ConnectionPurpose purpose) {
    return tr(purposeNames(purpose).title);
}

void to_json(nlohmann::json& j, ConnectionPurpose purpose) {
    j = std::string(rawValue(purpose));
}

void from_json(const nlohmann::json& j, ConnectionPurpose& purpose) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The connection purpose is not a text.");
    }
    purpose = connectionPurposeFromRawValue(j.get_ref<const std::string&>())
                  .value_or(ConnectionPurpose::other);
}

std::string normalisedConnectionHost(std::string_view host) {
    std::string result(host);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    while (!result.empty() && result.back() == '.') {
        result.pop_back();
    }
    return result;
}

const ConnectionCheckHosts& ConnectionCheckHosts::configured() {
    static const ConnectionCheckHosts hosts{
        .homebrewAPI = "formulae.brew.sh",
        .iTunesLookup = "itunes.apple.com",
        .appStoreWeb = "apps.apple.com",
        .gitHub = "github.com",
        .gitHubUserContent = "githubusercontent.com",
        .makerDomain = normalisedConnectionHost(QUELLMARK_MAKER_DOMAIN),
    };
    return hosts;
}

ConnectionPurpose connectionPurposeOfCheck(std::string_view host) {
    return connectionPurposeOfCheck(host, ConnectionCheckHosts::configured());
}

ConnectionPurpose connectionPurposeOfCheck(std::string_view host,
                                           const ConnectionCheckHosts& hosts) {
    const auto name = normalisedConnectionHost(host);
    if (isExactly(name, hosts.homebrewAPI)) {
        return ConnectionPurpose::homebrew;
    }
    if (isExactly(name, hosts.iTunesLookup) || isExactly(name, hosts.appStoreWeb)) {
        return ConnectionPurpose::appStore;
    }
    if (isDomainOrBelow(name, hosts.gitHub) || isDomainOrBelow(name, hosts.gitHubUserContent)) {
        return ConnectionPurpose::gitHub;
    }
    if (isDomainOrBelow(name, hosts.makerDomain)) {
        return ConnectionPurpose::catalogue;
    }
    return ConnectionPurpose::ownFeed;
}

const std::map<UpdateChannel, ConnectionPurpose>& connectionSharedIndexChannels() {
    static const std::map<UpdateChannel, ConnectionPurpose> channels{
        {UpdateChannel::homebrew, ConnectionPurpose::homebrew},
        {UpdateChannel::curated, ConnectionPurpose::catalogue},
        {UpdateChannel::vesk, ConnectionPurpose::catalogue},
        {UpdateChannel::community, ConnectionPurpose::catalogue},
    };
    return channels;
}

ConnectionPurpose ConnectionRoute::purpose(std::string_view host) const {
    return purpose_ ? *purpose_ : connectionPurposeOfCheck(host);
}

ConnectionLog::~ConnectionLog() = default;

namespace {

class NoConnectionLog final : public ConnectionLog {
  public:
    void note(const TransferMetrics&, const ConnectionRoute&,
              const std::optional<std::string>&) noexcept override {}
};

}  // namespace

std::shared_ptr<ConnectionLog> ConnectionLog::none() {
    static const auto log = std::make_shared<NoConnectionLog>();
    return log;
}

}  // namespace quellmark
