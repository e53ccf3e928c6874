#pragma once
// What the person is asked before applications without an update source are put forward to the
// maker's service, and the words around it: the context menu's coverage entry as the core gives
// it, the confirmation (title, confirming button, message), the result alert, and the title and
// enabling of the small request-all button of the uncovered list.
//
// Nothing is sent from here: a confirmation is the only road to a send, and the caller sends
// what the confirmed prompt names.
//
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

struct CoverageRequestMenu {
    /// The coverage entry of an application's context menu.
    struct Item {
        std::string title;
        bool enabled = false;
        /// The applications the entry would request, in order; none for a disabled entry.
        std::vector<std::string> ids;
        /// The entry came from a selection of several applications.
        bool isBatch = false;
        /// Selected requestable applications a batch cannot carry because nobody signed them.
        std::int64_t leftOutUnsigned = 0;
        friend bool operator==(const Item&, const Item&) = default;
    };

    /// "Request Coverage for 1 App…" or "Request Coverage for <n> Apps…".
    static std::string batchTitle(std::int64_t count);
};

struct CoverageRequestButton {
    /// The request-all button's title, the first rule that applies: sending, exactly one
    /// candidate, none (requested before or not), fewer candidates than uncovered applications
    /// (a batch title until something was requested), else all of them.
    static std::string headerTitle(std::int64_t candidates, std::int64_t uncovered,
                                   std::int64_t requested, std::int64_t sending);
};

struct CoverageRequestRun {
    /// The alert after a send that went wrong (nothing sent, rate limited, partly sent).
    struct Alert {
        std::string title;
        std::string message;
        friend bool operator==(const Alert&, const Alert&) = default;
    };
};

/// What the person is asked to confirm; `apps` is never empty.
struct CoverageRequestPrompt {
    std::vector<InstalledApp> apps;
    bool isBatch = false;
    /// Batches only: the sentence about selected applications a batch cannot carry.
    std::optional<std::string> leftOutNote;

    friend bool operator==(const CoverageRequestPrompt&, const CoverageRequestPrompt&) = default;

    /// The application of an id when it has a row in the scan; none otherwise.
    using AppLookup = std::function<std::optional<InstalledApp>(std::string_view id)>;
    /// The prompt for a chosen menu entry: its applications that still have a row, in the
    /// entry's order. None for a disabled entry or when no application is left.
    static std::optional<CoverageRequestPrompt> forItem(const CoverageRequestMenu::Item& item,
                                                        const AppLookup& lookup);

    /// "Request coverage for <n apps>?" or "Send a coverage request for <name>?".
    std::string title() const;
    /// The confirming button: it names what is sent.
    std::string confirmTitle() const;
    /// What a request does, what it carries and what follows; a batch's left-out note last.
    std::string message() const;

    static constexpr std::string_view kCancel = "Cancel";
};

/// The result alert's button.
inline constexpr std::string_view kCoverageAlertOK = "OK";

/// The small bordered button that requests coverage for every candidate of the uncovered list.
struct UncoveredRequestAllButton {
    std::string title;
    bool enabled = false;
    friend bool operator==(const UncoveredRequestAllButton&,
                           const UncoveredRequestAllButton&) = default;

    static constexpr std::string_view kHelp = "Request Quellmark coverage for every uncovered app";

    /// `sending` counts only candidates in flight for the title, but any request in flight
    /// disables the button.
    static UncoveredRequestAllButton of(const std::vector<std::string>& candidateIDs,
                                        std::size_t uncovered, std::size_t requested,
                                        const std::set<std::string>& inFlight);
};

}  // namespace quellmark
