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
#include <vector>

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"

namespace quellmark {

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
