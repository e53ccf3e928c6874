#pragma once
// A service that can name a vendor's download page for an application.
// Thread contract: may be asked from several threads at once.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <stop_token>

namespace quellmark {

class VendorPageSource {
  public:
    virtual ~VendorPageSource() = default;
    /// Blocks; none when no page is known.
    virtual std::optional<Url> vendorPage(const InstalledApp& app, std::stop_token stop) = 0;
};

}  // namespace quellmark
