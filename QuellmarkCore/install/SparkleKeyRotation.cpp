#include "QuellmarkCore/install/SparkleKeyRotation.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

const plist::Value* infoValue(const std::optional<plist::Dictionary>& info, std::string_view key) {
    if (!info) {
        return nullptr;
    }
    const auto it = info->find(key);
    return it == info->end() ? nullptr : &it->second;
}

}  // namespace

bool SparkleKeyRotation::verdict(const SignatureState& installed,
                                 const std::optional<std::string>& installedKey,
                                 const std::optional<std::string>& payloadKey,
                                 const KeyTest& signedWith,
                                 const TrustPolicy::RequirementTest& installedSatisfies,
                                 const TrustPolicy::RequirementTest& payloadSatisfies) {
    const auto* valid = std::get_if<SignatureState::Valid>(&installed.value);
    if (valid == nullptr || !valid->teamID) {
        return false;
    }
    const auto requirement = TrustPolicy::developerIDRequirement(*valid->teamID);
    if (!requirement) {
        return false;
    }
    if (!payloadKey || payloadKey->empty()) {
        return false;
    }
    if (installedKey && *installedKey == *payloadKey) {
        return false;  // an unchanged key is no rotation
    }
    return signedWith(*payloadKey) && installedSatisfies(*requirement) &&
           payloadSatisfies(*requirement);
}

bool SparkleKeyRotation::proves(const SignatureTools& tools, const Claim& claim,
                                const std::filesystem::path& payload,
                                const std::filesystem::path& archive) {
    if (!claim.edSignature || claim.edSignature->empty()) {
        return false;
    }
    const auto installed = TrustPolicy::systemState(tools, claim.installedBundle);
    return verdict(
        installed, claim.installedKey, publicKey(payload),
        [&](std::string_view key) {
            return signed_file::verifiesEdDSA(archive, *claim.edSignature, key);
        },
        [&](std::string_view requirement) {
            return TrustPolicy::satisfies(tools, claim.installedBundle, requirement, false);
        },
        [&](std::string_view requirement) {
            return TrustPolicy::satisfies(tools, payload, requirement, false);
        });
}

std::optional<std::string> SparkleKeyRotation::publicKey(const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    const auto* value = infoValue(info, "SUPublicEDKey");
    const auto* text = value != nullptr ? value->as<std::string>() : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    if (unicode::trimWhitespaceAndNewlines(*text).empty()) {
        return std::nullopt;
    }
    // As written: the key is decoded strictly, like the installed copy's, so white space around
    // it fails the proof rather than being forgiven here.
    return *text;
}

bool SparkleKeyRotation::verifiesBeforeExtraction(const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    const auto* value = infoValue(info, "SUVerifyUpdateBeforeExtraction");
    if (value == nullptr) {
        return false;
    }
    if (const auto* flag = value->as<bool>()) {
        return *flag;
    }
    if (const auto* number = value->as<std::int64_t>()) {
        return *number != 0;
    }
    if (const auto* real = value->as<double>()) {
        return *real != 0.0;
    }
    if (const auto* text = value->as<std::string>()) {
        const auto lower = unicode::lowercased(*text);
        return lower == "yes" || lower == "true" || lower == "1";
    }
    return false;
}

}  // namespace quellmark
