#pragma once
// A running copy of an application (in practice the program's own): where its bundle is and the
// versions it carries, so that the rows, actions and runs about the program itself can be told
// apart from the others. `Places` answers, many times over, whether an installed application's
// path is the same place on disk as one target bundle, following symbolic links.
//
// Thread contract: `RunningCopy` is a plain value; any thread. `Places` is not synchronised: one
// owner (the UI thread) uses it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct RunningCopy {
    Url path;  // file URL of the bundle
    std::string shortVersion;
    std::string buildVersion;

    /// The copy whose bundle is at `bundle`: nothing unless its Info.plist holds both
    /// "CFBundleShortVersionString" and "CFBundleVersion" as texts.
    static std::optional<RunningCopy> fromBundle(const std::filesystem::path& bundle);

    /// Whether the installed application's bundle is this copy's bundle.
    bool isThisCopy(const InstalledApp& app) const;

    /// Whether the two locations resolve to the same path text.
    static bool samePlace(const Url& a, const Url& b);
    /// The path with "." and ".." components taken out first, then symbolic links resolved as
    /// far as the path exists; without a trailing "/".
    static std::string resolvedPath(const Url& url);

    /// Answers remembered per asked path, and the target resolved once, until `forget`.
    class Places {
      public:
        using Resolve = std::function<std::string(const Url&)>;
        /// The memo is emptied before an answer is added to a full one.
        static constexpr std::size_t limit = 4096;

        explicit Places(Url target, Resolve resolve = &RunningCopy::resolvedPath);

        /// The number of remembered answers.
        std::size_t count() const noexcept { return known_.size(); }
        /// Whether `url` is the same place as the target.
        bool contains(const Url& url);
        /// Drops every answer and the resolved target (after applications moved or were
        /// replaced).
        void forget();

      private:
        Url target_;
        Resolve resolve_;
        std::optional<std::string> resolvedTarget_;
        std::unordered_map<std::string, bool> known_;  // keyed by the asked, unresolved path
    };

    friend bool operator==(const RunningCopy&, const RunningCopy&) = default;
};

}  // namespace quellmark
