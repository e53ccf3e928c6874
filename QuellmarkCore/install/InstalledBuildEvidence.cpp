#include "QuellmarkCore/install/InstalledBuildEvidence.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <algorithm>

namespace quellmark {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<InstalledBuildEvidence> InstalledBuildEvidence::recorded(const Sighting& sighting,
                                                                       const Probe& probe) {
    if (sighting.downloadSHA256.empty()) {
        return std::nullopt;
    }
    InstalledBuildEvidence evidence{sighting.installedVersion, sighting.installedBuild,
                                    sighting.downloadSHA256, {}, {}, {}};
    if (sighting.publishedSHA256 && !sighting.publishedSHA256->empty()) {
        // The published hash alone identifies the file.
        if (!sameIgnoringCase(*sighting.publishedSHA256, sighting.downloadSHA256)) {
            return std::nullopt;
        }
        return evidence;
    }
    if (!sighting.address || !probe) {
        return std::nullopt;
    }
    auto answer = probe(*sighting.address);
    if (!answer.served || !answer.served->namesTheFile()) {
        return std::nullopt;
    }
    // An address that now announces another length is not serving what was downloaded.
    if (answer.served->contentLength && sighting.downloadedBytes >= 1 &&
        *answer.served->contentLength != sighting.downloadedBytes) {
        return std::nullopt;
    }
    evidence.served = std::move(answer.served);
    evidence.downloaded = sighting.downloaded;
    if (evidence.downloaded) {
        evidence.address = sighting.address;
    }
    return evidence;
}

void to_json(nlohmann::json& j, const InstalledBuildEvidence& evidence) {
    j = nlohmann::json::object();
    j["installedVersion"] = evidence.installedVersion;
    j["installedBuild"] = evidence.installedBuild;
    j["downloadSHA256"] = evidence.downloadSHA256;
    json::setOptional(j, "served", evidence.served);
    json::setOptional(j, "address", evidence.address);
    json::setOptional(j, "downloaded", evidence.downloaded);
}

void from_json(const nlohmann::json& j, InstalledBuildEvidence& evidence) {
    InstalledBuildEvidence decoded;
    decoded.installedVersion = json::required<std::string>(j, "installedVersion");
    decoded.installedBuild = json::required<std::string>(j, "installedBuild");
    decoded.downloadSHA256 = json::required<std::string>(j, "downloadSHA256");
    decoded.served = json::optionalStrict<ServedFile>(j, "served");
    decoded.address = json::optionalStrict<Url>(j, "address");
    decoded.downloaded = json::optionalStrict<ServedFile>(j, "downloaded");
    evidence = std::move(decoded);
}

}  // namespace quellmark
