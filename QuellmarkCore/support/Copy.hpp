#pragma once
// Counts with their noun ("3 apps", "1 update", "in 12 countries"): the one place that words them.
//
// Each member looks its key ("apps.count %lld") up in the plural catalogue, which picks the form
// for the count's plural category in the current language and puts the count in. The catalogue
// is the translation hook: the application installs one with `Copy::installCatalogue` before the
// first count is worded, and it counts only when its "catalog.compiled" entry reads exactly
// "yes". Without one, each member gives its built-in English text: the count in plain decimal
// digits (no grouping), one space and the words, singular only for exactly 1.
//
// Thread contract: any thread. Whether a catalogue counts is settled once, at the first use of
// any member (safe when several threads get there together), and kept for the process's life.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// A string catalogue for the current language: the text for `key` in the form the count's
/// plural category takes, with the count put in place of "%lld" (a key without a count: its
/// plain text). A key the catalogue lacks gives back the key itself, with the count put in.
using PluralCatalogue =
    std::function<std::string(std::string_view key, std::optional<std::int64_t> count)>;

/// The counted texts worded against one catalogue, or none: the rules of `Copy` without its
/// process-wide state.
class PluralTexts {
  public:
    enum class Noun {
        servers,
        more,
        inCountries,
        updates,
        upgrades,
        apps,
        records,
        packages,
        images,
        games,
        plugIns,
        screenSavers,
        preferencePanes,
        appleUpdates,
        sourcesWithNoEntry,
        otherSourcesWithNoEntry,
        updatesFoundSoFar,
    };

    /// An empty catalogue means none: the English texts.
    explicit PluralTexts(PluralCatalogue catalogue = {});

    /// The catalogue's "catalog.compiled" entry reads exactly "yes".
    bool catalogIsCompiled() const noexcept { return compiled_; }
    /// The count with its noun.
    std::string counted(Noun noun, std::int64_t count) const;
    /// "apps.count %lld" for `apps`.
    static std::string catalogueKey(Noun noun);

  private:
    PluralCatalogue catalogue_;
    bool compiled_ = false;
};

struct Copy {
    static std::string servers(std::int64_t count);
    static std::string more(std::int64_t count);
    /// "in 12 countries".
    static std::string inCountries(std::int64_t count);
    static std::string updates(std::int64_t count);
    static std::string upgrades(std::int64_t count);
    static std::string apps(std::int64_t count);
    static std::string records(std::int64_t count);
    static std::string packages(std::int64_t count);
    static std::string images(std::int64_t count);
    static std::string games(std::int64_t count);
    static std::string plugIns(std::int64_t count);
    static std::string screenSavers(std::int64_t count);
    static std::string preferencePanes(std::int64_t count);
    static std::string appleUpdates(std::int64_t count);
    static std::string sourcesWithNoEntry(std::int64_t count);
    static std::string otherSourcesWithNoEntry(std::int64_t count);
    /// "No updates found so far" below 1.
    static std::string updatesFoundSoFar(std::int64_t count);

    /// Whether the installed catalogue counts; settled at the first use of any member.
    static bool catalogIsCompiled();
    /// Installs the catalogue. Only a catalogue installed before the first count is worded is
    /// used; one installed later is ignored.
    static void installCatalogue(PluralCatalogue catalogue);
};

}  // namespace quellmark
