#include "QuellmarkCore/scanning/SignatureReading.hpp"

#include <utility>

namespace quellmark {

SignatureReading::SignatureReading(const StaticCodeSignatureReader& reader,
                                   StoreReceipt::IdentityMemo& memo, std::filesystem::path bundle,
                                   const plist::Dictionary* infoPlist)
    : reader_(reader), memo_(memo), bundle_(std::move(bundle)), infoPlist_(infoPlist) {}

const StaticCodeSignature& SignatureReading::signature(const std::filesystem::path& bundle) {
    Known& known = known_[bundle];
    if (!known.signature) {
        known.signature = infoPlist_ != nullptr && bundle == bundle_
                              ? reader_.read(bundle, *infoPlist_)
                              : reader_.read(bundle);
    }
    return *known.signature;
}

const StoreReceipt::SigningIdentity& SignatureReading::identity(
    const std::filesystem::path& bundle) {
    if (const auto it = known_.find(bundle); it != known_.end() && it->second.identity) {
        return *it->second.identity;
    }
    auto verdict = memo_.verdict(bundle, [this](const std::filesystem::path& path) {
        return StoreReceipt::signingIdentity(path, signature(path));
    });
    Known& known = known_[bundle];
    known.identity = std::move(verdict);
    return *known.identity;
}

}  // namespace quellmark
