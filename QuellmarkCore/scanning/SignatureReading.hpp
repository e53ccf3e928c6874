#pragma once
// What one bundle reading learns of code signatures, kept for that reading only: each bundle's
// signature is read and decoded once however many checks ask about it (decoding the CMS
// signature costs far more than the rest of a reading), and the identity memo is asked once.
// Nothing outlives the reading, so a bundle changed on disk is read afresh by the next one.
//
// Thread contract: one reading, one thread; not shared.

#include <filesystem>
#include <map>
#include <optional>

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
#include "QuellmarkCore/scanning/StoreReceipt.hpp"

namespace quellmark {

class SignatureReading {
  public:
    /// `infoPlist`, when given, is `bundle`'s Contents/Info.plist as the reading already parsed
    /// it; it names the main executable of `bundle` (of no other path) and must outlive this
    /// object. `reader` and `memo` must outlive it too.
    SignatureReading(const StaticCodeSignatureReader& reader, StoreReceipt::IdentityMemo& memo,
                     std::filesystem::path bundle, const plist::Dictionary* infoPlist);
    SignatureReading(const SignatureReading&) = delete;
    SignatureReading& operator=(const SignatureReading&) = delete;

    /// The signature of `bundle`'s main executable, read on the first question.
    const StaticCodeSignature& signature(const std::filesystem::path& bundle);
    /// The identity the memo remembers for `bundle`, asked of it on the first question.
    const StoreReceipt::SigningIdentity& identity(const std::filesystem::path& bundle);

  private:
    struct Known {
        std::optional<StaticCodeSignature> signature;
        std::optional<StoreReceipt::SigningIdentity> identity;
    };

    const StaticCodeSignatureReader& reader_;
    StoreReceipt::IdentityMemo& memo_;
    std::filesystem::path bundle_;
    const plist::Dictionary* infoPlist_;
    // A map: its entries stay where they are while others are added.
    std::map<std::filesystem::path, Known> known_;
};

}  // namespace quellmark
