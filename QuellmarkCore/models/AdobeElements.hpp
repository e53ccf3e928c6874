#pragma once
// Adobe's Elements applications: recognised by bundle identifier, each managed by Adobe's own
// Elements updater rather than by Creative Cloud, with the note shown for them.
//
// Thread contract: static pure functions; the two page addresses are built once, thread-safely.

#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class AdobeElements {
  public:
    AdobeElements() = delete;

    /// Adobe's help page on updating Photoshop Elements (and the Organizer).
    static const std::optional<Url>& photoshopElementsUpdates();
    /// Adobe's help page on updating Premiere Elements.
    static const std::optional<Url>& premiereElementsUpdates();

    /// The updater that manages the Elements application with this identifier, or nullopt for
    /// any other application. `appPath` is never set.
    static std::optional<ManagedUpdater> updater(std::string_view bundleID);

    /// The note for an application shown as managed by `vendorUpdater`: only when that updater is
    /// exactly the one `updater(bundleID)` names. The managed status of the scan result reaches
    /// this through its application's identifier, display name and vendor updater.
    static std::optional<std::string> explainer(std::string_view bundleID,
                                                std::string_view displayName,
                                                const std::optional<ManagedUpdater>& vendorUpdater);
};

}  // namespace quellmark
