#pragma once
// The small tag of a row whose update came through the maker's Vesk (its catalogue or the
// versions other Macs report): whether a row shows it, and its three texts (shown, spoken and the
// tooltip).
//
// Thread contract: static pure functions; any thread.

#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

struct VeskTag {
    VeskTag() = delete;

    static std::string text();
    static std::string spoken();
    /// The two sentences, each looked up alone, joined by one space.
    static std::string help();

    /// An offered update whose channel is Vesk-sourced.
    static bool shows(const ScanResult::StoredStatus& status);
};

}  // namespace quellmark
