#pragma once
// Values the build fixes (CMake cache settings), read by the composition root.
//
// - QUELLMARK_EARLIER_DEFAULTS_DOMAIN: the defaults domain (bundle identifier) of the maker's
//   earlier product, whose few settings the first launch carries over. Empty: nothing is carried.
// - QUELLMARK_MAKER_PUBLIC_KEY: the base64 Ed25519 public key that the maker's signed documents
//   are checked against. Empty or malformed: there is no key, and every signed document is
//   refused. No private key lives in the tree.
// - QUELLMARK_MAKER_SERVICE_BASE: the https address under which the maker's signed documents
//   and their ".sig" files lie. Empty or not an https address: no signed document is fetched.
//
// Thread contract: pure functions; any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmark::BuildSettings {

std::string_view earlierProductDefaultsDomain();

/// The configured key; none when the build names none or it is not a 32-byte Ed25519 key in
/// the strict form `signed_file::decodeEd25519PublicKey` reads.
std::optional<std::vector<std::uint8_t>> makerPublicKey();
/// The same rule for a given text.
std::optional<std::vector<std::uint8_t>> makerPublicKey(std::string_view base64);
/// The configured address of the maker's service; none when the build names none or it is
/// not an https address with a host.
std::optional<Url> makerServiceBase();
/// The same rule for a given text.
std::optional<Url> makerServiceBase(std::string_view text);

}  // namespace quellmark::BuildSettings
