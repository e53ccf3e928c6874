#pragma once
// What one update source said about an application in the last check, as the inspector pane
// lists it (`SourceOutcome`, with its answer and sentences), and the fold of the sources that have
// no entry into one summary line (`SourceFold`). The rows come from `InspectorModel::sources`.
// Thread contract: plain values; any thread.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct SourceOutcome {
    class Answer {
      public:
        struct Offers {  // this source supplies the update offered now
            std::string version;
            friend bool operator==(const Offers&, const Offers&) = default;
        };
        struct ReportedByOtherMacs {  // the version other Macs run; this copy's short version
            std::string version;
            std::string installed;
            friend bool operator==(const ReportedByOtherMacs&,
                                   const ReportedByOtherMacs&) = default;
        };
        struct Answered {  // this source settled the status; a newer version it knows of
            std::optional<std::string> latest;
            friend bool operator==(const Answered&, const Answered&) = default;
        };
        struct AnsweredUnused {  // answered with a version, but another source settled it
            std::string version;
            friend bool operator==(const AnsweredUnused&, const AnsweredUnused&) = default;
        };
        struct Failed {
            std::optional<std::string> reason;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Withheld {  // published, not offered to this Mac
            std::string version;
            std::string reason;
            friend bool operator==(const Withheld&, const Withheld&) = default;
        };
        struct Manages {  // someone else manages the application
            ManagedSource source;
            friend bool operator==(const Manages&, const Manages&) = default;
        };
        struct Information {  // shown for information only
            std::string version;
            friend bool operator==(const Information&, const Information&) = default;
        };
        struct TurnedOff {  // Homebrew is turned off for applications it did not install
            std::optional<std::string> version;
            friend bool operator==(const TurnedOff&, const TurnedOff&) = default;
        };
        struct NoEntry {
            friend bool operator==(const NoEntry&, const NoEntry&) = default;
        };
        struct Unrecorded {  // nothing recorded for the source in the last check
            friend bool operator==(const Unrecorded&, const Unrecorded&) = default;
        };
        using Value = std::variant<Offers, ReportedByOtherMacs, Answered, AnsweredUnused, Failed,
                                   Withheld, Manages, Information, TurnedOff, NoEntry, Unrecorded>;

        template <class Case>
        requires std::is_constructible_v<Value, Case&&> Answer(Case&& answer)
            : value_(std::forward<Case>(answer)) {}
        const Value& value() const noexcept { return value_; }
        template <class Case>
        bool is() const noexcept {
            return std::holds_alternative<Case>(value_);
        }
        friend bool operator==(const Answer&, const Answer&) = default;

      private:
        Value value_;
    };

    UpdateChannel channel = UpdateChannel::uncovered;
    Answer answer = Answer::Unrecorded{};
    /// Where the source found the feed: "defaults", "homebrew" or "executable".
    std::optional<std::string> provenance;
    /// The sentence announcing an upgrade this copy cannot be updated to, and its page.
    std::optional<std::string> announcement;
    std::optional<Url> announcementPage;

    SourceOutcome(UpdateChannel channel, Answer answer,
                  std::optional<std::string> provenance = std::nullopt,
                  std::optional<std::string> announcement = std::nullopt,
                  std::optional<Url> announcementPage = std::nullopt)
        : channel(channel),
          answer(std::move(answer)),
          provenance(std::move(provenance)),
          announcement(std::move(announcement)),
          announcementPage(std::move(announcementPage)) {}

    /// The sentence for the answer.
    std::string detail() const;
    /// Only a failed check is drawn as a warning.
    bool isWarning() const { return answer.is<Answer::Failed>(); }
    /// Where the feed was found, for the three known words (exact case); none otherwise.
    std::optional<std::string> provenanceLine() const;
    /// The channel's text value; the pane keys its rows by it.
    std::string id() const { return std::string(rawValue(channel)); }

    friend bool operator==(const SourceOutcome&, const SourceOutcome&) = default;
};

struct SourceFold {
    std::vector<SourceOutcome> listed;   // every outcome but `noEntry`, in order
    std::vector<SourceOutcome> noEntry;  // the `noEntry` outcomes, in order

    explicit SourceFold(const std::vector<SourceOutcome>& outcomes);
    /// "3 other sources have no entry" beside listed rows, "3 sources have no entry" alone; none
    /// when no outcome is folded.
    std::optional<std::string> summary() const;

    friend bool operator==(const SourceFold&, const SourceFold&) = default;
};

}  // namespace quellmark
