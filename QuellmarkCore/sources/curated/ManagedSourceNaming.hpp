#pragma once
// A source whose catalogue document can say that someone else manages an application.
// Thread contract: as `UpdateSource`; may be asked from several threads at once.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/SourceContext.hpp"

#include <optional>
#include <stop_token>

namespace quellmark {

class ManagedSourceNaming {
  public:
    virtual ~ManagedSourceNaming() = default;
    /// The managed entry the document holds for the application; blocks, never throws.
    virtual std::optional<ManagedSource> managedSource(const InstalledApp& app,
                                                       std::stop_token stop,
                                                       const SourceContext& context) = 0;
};

}  // namespace quellmark
