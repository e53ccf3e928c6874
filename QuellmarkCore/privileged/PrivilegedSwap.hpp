#pragma once
// What comes back from root for a privileged batch: the reply the privileged installer sends
// (and that the password-prompt route builds itself), and the rules by which texts and
// measurements from root may travel back. Root's output is untrusted: a diagnostic reaches the
// person only when it is one of the texts the root script itself writes, and only for an entry
// that failed; a note only for an entry that succeeded; a cut-short limit only for a failed entry
// and within a day.
//
// Thread contract: immutable values and pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"

namespace quellmark {

struct SignatureTools;

class PrivilegedSwap {
  public:
    PrivilegedSwap() = delete;

    /// One refused batch entry: its bundle identifier and the error that refused it.
    using EntryRefusal = PrivilegedSwapEntryRefusal;

    using Outcomes = std::map<std::string, bool>;
    using Texts = std::map<std::string, std::string>;
    using Seconds = std::map<std::string, std::int64_t>;

    static constexpr std::string_view finderMetadataIgnoredNote = "finder-metadata-ignored";
    /// The step tokens a block reports, "prepare-work" to "check-package".
    static const std::set<std::string, std::less<>>& diagnosticSteps();
    /// The four "stage-payload: " conditions.
    static const std::set<std::string, std::less<>>& stagePayloadConditions();
    /// The nine journal refusals, without their "version-and-journal: " prefix.
    static const std::set<std::string, std::less<>>& journalRefusals();
    /// The two journal refusals about the folder that holds the app, with their prefix.
    static const std::set<std::string, std::less<>>& folderConditions();
    static const std::set<std::string, std::less<>>& swapNotes();

    /// Whether a diagnostic text from root may be shown to the person.
    static bool isSafeDiagnostic(std::string_view text);
    /// The part of that test for the text after "version-and-journal: ".
    static bool isSafeJournalCondition(std::string_view condition);
    /// "stage-payload" or one of its conditions.
    static bool isStagingFailure(std::string_view diagnostic);
    static bool isAboutTheFolderHoldingTheApp(std::string_view diagnostic);

    // The three filters, each against the outcomes of the same record.
    static Texts safeDiagnostics(const Texts& diagnostics, const Outcomes& outcomes);
    static Texts safeNotes(const Texts& notes, const Outcomes& outcomes);
    static Seconds safeCutShort(const Seconds& cutShort, const Outcomes& outcomes);

    // ---- A batch as the engine hands it over, and its preparation as the logged-in user.

    /// One app to replace from a downloaded archive.
    struct Item {
        std::string bundleID;
        std::filesystem::path archive;
        ArchiveFormat format = ArchiveFormat::zip;
        std::string archiveSHA256;
        std::string payloadRelativePath;
        /// The payload as the application unpacked and inspected it.
        std::filesystem::path payloadForInspection;
        std::filesystem::path destination;
        std::filesystem::path backup;
        std::string owner;
        std::string group;
        std::optional<std::string> expectedTeamID{};

        /// A copy expecting `teamID` unless it already expects a team of its own.
        Item carrying(std::string teamID) const;

        friend bool operator==(const Item&, const Item&) = default;
    };

    /// A flat package to install as root.
    struct PkgItem {
        std::string bundleID;
        std::filesystem::path package;
        std::string archiveSHA256;
        std::optional<std::string> expectedTeamID;

        friend bool operator==(const PkgItem&, const PkgItem&) = default;
    };

    struct BatchEntry {
        std::variant<Item, PkgItem> item;

        static BatchEntry swap(Item item) { return {std::move(item)}; }
        static BatchEntry pkg(PkgItem item) { return {std::move(item)}; }
        const std::string& bundleID() const;

        friend bool operator==(const BatchEntry&, const BatchEntry&) = default;
    };

    /// What preparation hands to execution.
    struct PreparedBatch {
        std::vector<PrivilegedSwapWire> entries;
        std::map<std::string, std::filesystem::path> backups;
        /// The batch's snapshot folder.
        std::filesystem::path scratch;

        /// Removes the snapshot folder; a failure is ignored.
        void discardPayloads() const;
        /// Removes every backup; each failure is ignored.
        void discardBackups() const;
    };

    /// The request form of a prepared entry. A swap without an expected team gives nothing (it is
    /// never swapped as root); its two versions are read from the destination and the inspected
    /// payload now (a bundle whose Info.plist does not read gives empty versions).
    static std::optional<PrivilegedSwapWire> wire(const BatchEntry& entry,
                                                  std::optional<std::int64_t> payloadBytes);

    /// Prepares a batch before anything runs as root: removes day-old snapshot folders from
    /// `scratchDirectory`, makes this batch's (0700, "quellmark-snapshots-<UUID>", no missing
    /// parents made), then takes the entries in order. A package is passed on with its file's
    /// size; an app's inspected payload must carry a valid signature with a team and a version the
    /// installed copy's does not refuse. One refused entry removes what preparation made and
    /// throws `EntryRefusal`; a snapshot folder that cannot be made throws the file-system error.
    /// Blocks the calling thread while the signature tools run.
    static PreparedBatch prepare(const std::vector<BatchEntry>& entries,
                                 const std::filesystem::path& scratchDirectory,
                                 const SignatureTools& tools);

    /// The script of prepared batch entries: each converted with `wire` (no byte count); one that
    /// converts to nothing gets the failure-only block of its bundle id and draws no token.
    static std::string script(const std::vector<BatchEntry>& entries,
                              const std::function<std::string()>& stageToken,
                              const std::filesystem::path& platformRoot = "/");

    // ---- The root script of a batch: the prologue, then one block per entry.
    //
    // Every tool and system place a block names is written under `platformRoot` ("/" on a Mac;
    // tests give a sandbox), and every value from an entry enters as one single-quoted word.

    /// How root opens one archive format inside an entry's work folder.
    struct ArchiveOpening {
        /// Name of the archive's copy inside the work folder.
        std::string fileName;
        /// Lines run before extracting.
        std::vector<std::string> preparation;
        /// One shell condition that extracts the payload into "$quellmark_work/unpacked".
        std::string extraction;
        /// Lines run just before the work folder is removed.
        std::vector<std::string> teardown;

        friend bool operator==(const ArchiveOpening&, const ArchiveOpening&) = default;
    };

    /// Nothing for `package`, which is never swapped from.
    static std::optional<ArchiveOpening> opening(ArchiveFormat format,
                                                 std::string_view payloadRelativePath,
                                                 const std::filesystem::path& platformRoot = "/");
    /// The block that swaps one app bundle, without a trailing line feed; the failure-only block
    /// of its bundle id when the entry cannot be swapped at all.
    static std::string swapBlock(const PrivilegedSwapWire::Swap& entry, std::size_t index,
                                 std::string_view stageToken,
                                 const std::filesystem::path& platformRoot = "/");
    /// The block that installs one flat package, without a trailing line feed.
    static std::string pkgBlock(const PrivilegedSwapWire::Package& entry,
                                const std::filesystem::path& platformRoot = "/");
    /// The FAILED line of a plain-text bundle id; otherwise a comment that prints nothing.
    static std::string failureOnlyBlock(std::string_view bundleID);

    /// The whole script: the prologue, one block per entry in order (tokens drawn per well-formed
    /// swap), and a final line feed.
    static std::string script(const std::vector<PrivilegedSwapWire>& prepared,
                              const std::function<std::string()>& stageToken,
                              const std::filesystem::path& platformRoot = "/");
    /// The script of a prepared batch, with a fresh UUID stage token per swap.
    static std::string script(const std::vector<PrivilegedSwapWire>& prepared,
                              const std::filesystem::path& platformRoot = "/");

    /// The seven fixed entries whose script the identity is taken of.
    static const std::vector<PrivilegedSwapWire>& canonicalScriptEntries();
    /// Their script on a Mac, with the stage token "canonical".
    static std::string canonicalScript();
    /// SHA-256 of the canonical script as 64 lower-case hex digits; computed once per process.
    static const std::string& scriptIdentity();

    /// What a batch script's result lines say.
    struct BatchReport {
        Outcomes outcomes;
        std::vector<std::string> untrusted;
        Texts diagnostics;
        Texts notes;
        Seconds cutShort;

        friend bool operator==(const BatchReport&, const BatchReport&) = default;
    };

    /// Reads the result lines of a batch script's standard output (step lines and anything else
    /// ignored); the diagnostic and note filters are applied.
    static BatchReport report(std::string_view output);
    /// The same, with the entries the step timer cut: each is failed, not untrusted, its
    /// diagnostic is the cut step and its cut-short value the limit rounded up to whole seconds.
    static BatchReport report(std::string_view output,
                              const std::map<std::string, RootStepCut>& cuts);

    /// The time limit of each step of each entry of a batch: the step's budget for the entry's
    /// byte count (a later entry of the same bundle id wins, no count is 0); none for a bundle id
    /// outside the batch. Safe to call from any thread.
    using StepLimits = std::function<std::optional<double>(const std::string&, RootStep)>;
    static StepLimits stepLimits(const std::vector<PrivilegedSwapWire>& requests);

    /// The answer to a batch, and to the empty batch that probes the installer.
    struct BatchReply {
        static constexpr int currentProtocolVersion = 2;

        Outcomes outcomes;
        std::vector<std::string> untrusted;
        Texts diagnostics;
        std::int64_t protocolVersion = 0;
        Texts notes;
        std::string scriptIdentity;
        std::string build;
        std::vector<std::string> capabilities;
        /// Set on the application's side; never on the wire.
        std::optional<PrivilegedRoute> route;
        std::optional<InstallerSilence> silence;
        Seconds cutShort;

        BatchReply() = default;
        /// Every field in order; the three filters are applied.
        BatchReply(Outcomes outcomes, std::vector<std::string> untrusted, Texts diagnostics,
                   std::int64_t protocolVersion, Texts notes, std::string scriptIdentity,
                   std::string build, std::vector<std::string> capabilities,
                   std::optional<PrivilegedRoute> route, std::optional<InstallerSilence> silence,
                   Seconds cutShort);

        /// The reply object, or the older bare map of Booleans by bundle id (protocol 0);
        /// nothing for anything else.
        static std::optional<BatchReply> decode(std::string_view data);
        /// Compact JSON with all nine wire keys; route and silence are not written.
        std::string encode() const;

        friend bool operator==(const BatchReply&, const BatchReply&) = default;
    };
};

}  // namespace quellmark
