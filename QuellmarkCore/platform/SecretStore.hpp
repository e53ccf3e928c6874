#pragma once
// The store of small secrets that keychain items live in: one item per (service, account), the
// operations of a generic-password keychain, and status codes instead of exceptions. On Linux the
// Secret Service (libsecret) implements it; tests use an in-memory store. Never a file in the
// clear.
//
// Thread contract: implementations may be called from any thread; `KeychainItemStore` serialises
// its own calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

using SecretStatus = std::int32_t;

namespace secretStatus {
inline constexpr SecretStatus success = 0;
inline constexpr SecretStatus itemNotFound = -25300;
/// No store of secrets can be reached (no session bus, or no Secret Service on it).
inline constexpr SecretStatus notAvailable = -25291;
/// The store is locked and would not open without the user.
inline constexpr SecretStatus interactionNotAllowed = -25308;
/// Any other refusal by the store.
inline constexpr SecretStatus failed = -25293;
}  // namespace secretStatus

class SecretStore {
  public:
    virtual ~SecretStore();

    struct Lookup {
        SecretStatus status = secretStatus::itemNotFound;
        std::vector<std::uint8_t> data;  // set when status is success
    };

    /// The item's data, or the status that kept it from being read.
    virtual Lookup copyMatching(std::string_view service, std::string_view account) = 0;
    /// Replaces the data of an existing item; `itemNotFound` when there is none.
    virtual SecretStatus update(std::string_view service, std::string_view account,
                                const std::vector<std::uint8_t>& data) = 0;
    /// Creates the item.
    virtual SecretStatus add(std::string_view service, std::string_view account,
                             const std::vector<std::uint8_t>& data) = 0;
    /// Removes the item; `itemNotFound` when there is none.
    virtual SecretStatus remove(std::string_view service, std::string_view account) = 0;
    /// The store's own message for a status, if it has one.
    virtual std::optional<std::string> errorMessage(SecretStatus status) = 0;
};

}  // namespace quellmark
