#pragma once
// One update row of the digest: the offered update, what installing it will ask of the person
// (`UpdateAttention`, stored in the preferences as its text value) and three flags about how it
// installs; and `AttentionRules`, which derives the attention level from where the application
// lies and what the download is. The item's subtitle is the one line under the row's name that
// says how the update arrives, or why it may not.
//
// Thread contract: plain values; `AttentionRules::attention` calls its test on the caller's
// thread, from any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"

namespace quellmark {

struct AttentionRules {
    using WritableTest = std::function<bool(const std::filesystem::path&)>;

    /// Whether the current user may write the file or folder at the path. Injected so that the
    /// rules can be checked apart from who runs them (a root user may write anywhere).
    WritableTest isWritable = writableByCurrentUser;

    /// The system's answer: the current user may write at the path.
    static bool writableByCurrentUser(const std::filesystem::path& path);

    /// A package download needs the vendor's installer; an application or folder the user cannot
    /// write needs the password; anything else is straightforward. Never `identityChanged`.
    UpdateAttention attention(const AvailableUpdate& update) const;
    /// The application itself or the folder that holds it is not writable.
    bool requiresAdministrator(const InstalledApp& app) const;
};

struct DigestItem {
    AvailableUpdate update;
    UpdateAttention attention = UpdateAttention::straightforward;
    bool installsWithoutAsking = false;
    bool mayAskForPassword = false;  // never true together with `installsWithoutAsking`
    bool opensForReview = false;

    DigestItem() = default;
    DigestItem(AvailableUpdate update, UpdateAttention attention,
               bool installsWithoutAsking = false, bool mayAskForPassword = false,
               bool opensForReview = false)
        : update(std::move(update)),
          attention(attention),
          installsWithoutAsking(installsWithoutAsking),
          mayAskForPassword(!installsWithoutAsking && mayAskForPassword),
          opensForReview(opensForReview) {}

    using IsInstalled = std::function<bool(const std::string& bundleID)>;

    /// The row's subtitle, first match wins: the App Store rollout and offer sentences; by
    /// channel (community, a Microsoft AutoUpdate channel to choose, the App Store with the
    /// store route's `storeReason`); an unreadable installed version; for a download, the
    /// refusals that concern the download, an unverifiable one, package review and package
    /// installs, an app that updates itself; without a download, the developer's updater, an app
    /// that opens itself, getting it from the developer, or that no direct download exists.
    /// `isInstalled` (may be empty) tells whether an application is installed; `homePage` is the
    /// one the caller knows for the application.
    std::optional<std::string> subtitle(Date now,
                                        std::optional<AppStoreUpdateRoute::StoreReason> storeReason,
                                        const IsInstalled& isInstalled,
                                        const std::optional<Url>& homePage) const;
    /// The same at the current time, with no reason, no installed test and no home page.
    std::optional<std::string> subtitle() const;

    friend bool operator==(const DigestItem&, const DigestItem&) = default;
};

}  // namespace quellmark
