#pragma once
// The inspector pane's values for one application, from its scan row: which update sources to
// list and what each said (`sources`), in the fixed order of `displayOrder` first.
// Thread contract: pure functions; any thread.

#include <array>
#include <vector>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/SourceOutcome.hpp"

namespace quellmark::InspectorModel {

/// The sources the pane lists first, in this order.
inline constexpr std::array<UpdateChannel, 8> displayOrder = {
    UpdateChannel::homebrew, UpdateChannel::sparkle,   UpdateChannel::curated,
    UpdateChannel::vesk,     UpdateChannel::manual,    UpdateChannel::electron,
    UpdateChannel::github,   UpdateChannel::community,
};

/// The channels to list: the reported ones (or `displayOrder` for a row without reports), the
/// offered update's, the settling one and the failed ones, each once; `displayOrder`'s first.
std::vector<UpdateChannel> channels(const ScanResult::StoredStatus& status);

/// One outcome per listed source; for a managed application, who manages it and what Homebrew's
/// catalogue says of it; nothing for a company-internal application or a development build.
std::vector<SourceOutcome> sources(const ScanResult::StoredStatus& status);

}  // namespace quellmark::InspectorModel
