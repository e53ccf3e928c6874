#pragma once
// One update row of the digest: the offered update, what installing it will ask of the person
// (`UpdateAttention`, stored in the preferences as its text value) and three flags about how it
// installs; and `AttentionRules`, which derives the attention level from where the application
// lies and what the download is.
//
// Thread contract: plain values; `AttentionRules::attention` calls its test on the caller's
// thread, from any thread.

#include <filesystem>
#include <functional>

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
    DigestItem(AvailableUpdate update, UpdateAttention attention, bool installsWithoutAsking = false,
               bool mayAskForPassword = false, bool opensForReview = false)
        : update(std::move(update)),
          attention(attention),
          installsWithoutAsking(installsWithoutAsking),
          mayAskForPassword(!installsWithoutAsking && mayAskForPassword),
          opensForReview(opensForReview) {}

    friend bool operator==(const DigestItem&, const DigestItem&) = default;
};

}  // namespace quellmark
