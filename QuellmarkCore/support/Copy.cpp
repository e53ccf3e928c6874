#include "QuellmarkCore/support/Copy.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

using Noun = PluralTexts::Noun;

struct NounWords {
    Noun noun;
    std::string_view name;  // the catalogue key is the name, ".count " and "%lld"
    std::string_view one;
    std::string_view other;
};

constexpr std::array<NounWords, 17> kNouns = {{
    {Noun::servers, "servers", "server", "servers"},
    {Noun::more, "more", "more", "more"},
    {Noun::inCountries, "inCountries", "country", "countries"},
    {Noun::updates, "updates", "update", "updates"},
    {Noun::upgrades, "upgrades", "upgrade", "upgrades"},
    {Noun::apps, "apps", "app", "apps"},
    {Noun::records, "records", "record", "records"},
    {Noun::packages, "packages", "package", "packages"},
    {Noun::images, "images", "image", "images"},
    {Noun::games, "games", "game", "games"},
    {Noun::plugIns, "plugIns", "plug-in", "plug-ins"},
    {Noun::screenSavers, "screenSavers", "screen saver", "screen savers"},
    {Noun::preferencePanes, "preferencePanes", "preference pane", "preference panes"},
    {Noun::appleUpdates, "appleUpdates", "Apple update", "Apple updates"},
    {Noun::sourcesWithNoEntry, "sourcesWithNoEntry", "source has no entry",
     "sources have no entry"},
    {Noun::otherSourcesWithNoEntry, "otherSourcesWithNoEntry", "other source has no entry",
     "other sources have no entry"},
    {Noun::updatesFoundSoFar, "updatesFoundSoFar", "update found so far", "updates found so far"},
}};

const NounWords& wordsOf(Noun noun) {
    return kNouns[static_cast<std::size_t>(noun)];
}

constexpr std::string_view kCompiledKey = "catalog.compiled";
constexpr std::string_view kNoUpdatesFoundSoFar = "No updates found so far";

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

PluralCatalogue& installedCatalogue() {
    static PluralCatalogue catalogue;
    return catalogue;
}

// Made at the first use of any member (a function-local static: one thread makes it, the others
// wait), from whatever catalogue was installed by then.
const PluralTexts& sharedTexts() {
    static const PluralTexts texts = [] {
        std::lock_guard guard(installedMutex());
        return PluralTexts(installedCatalogue());
    }();
    return texts;
}

std::string countedBy(PluralTexts::Noun noun, std::int64_t count) {
    return sharedTexts().counted(noun, count);
}

}  // namespace

PluralTexts::PluralTexts(PluralCatalogue catalogue)
    : catalogue_(std::move(catalogue)),
      compiled_(catalogue_ && catalogue_(kCompiledKey, std::nullopt) == "yes") {}

std::string PluralTexts::catalogueKey(Noun noun) {
    return std::string(wordsOf(noun).name) + ".count %lld";
}

std::string PluralTexts::counted(Noun noun, std::int64_t count) const {
    if (noun == Noun::updatesFoundSoFar && count < 1) {
        // A text of its own, looked up whether or not the catalogue counts.
        return catalogue_ ? catalogue_(kNoUpdatesFoundSoFar, std::nullopt)
                          : tr(kNoUpdatesFoundSoFar);
    }
    if (compiled_) {
        return catalogue_(catalogueKey(noun), count);
    }
    const auto& words = wordsOf(noun);
    std::string text =
        std::to_string(count) + " " + std::string(count == 1 ? words.one : words.other);
    return noun == Noun::inCountries ? "in " + text : text;
}

std::string Copy::servers(std::int64_t count) {
    return countedBy(Noun::servers, count);
}
std::string Copy::more(std::int64_t count) {
    return countedBy(Noun::more, count);
}
std::string Copy::inCountries(std::int64_t count) {
    return countedBy(Noun::inCountries, count);
}
std::string Copy::updates(std::int64_t count) {
    return countedBy(Noun::updates, count);
}
std::string Copy::upgrades(std::int64_t count) {
    return countedBy(Noun::upgrades, count);
}
std::string Copy::apps(std::int64_t count) {
    return countedBy(Noun::apps, count);
}
std::string Copy::records(std::int64_t count) {
    return countedBy(Noun::records, count);
}
std::string Copy::packages(std::int64_t count) {
    return countedBy(Noun::packages, count);
}
std::string Copy::images(std::int64_t count) {
    return countedBy(Noun::images, count);
}
std::string Copy::games(std::int64_t count) {
    return countedBy(Noun::games, count);
}
std::string Copy::plugIns(std::int64_t count) {
    return countedBy(Noun::plugIns, count);
}
std::string Copy::screenSavers(std::int64_t count) {
    return countedBy(Noun::screenSavers, count);
}
std::string Copy::preferencePanes(std::int64_t count) {
    return countedBy(Noun::preferencePanes, count);
}
std::string Copy::appleUpdates(std::int64_t count) {
    return countedBy(Noun::appleUpdates, count);
}
std::string Copy::sourcesWithNoEntry(std::int64_t count) {
    return countedBy(Noun::sourcesWithNoEntry, count);
}
std::string Copy::otherSourcesWithNoEntry(std::int64_t count) {
    return countedBy(Noun::otherSourcesWithNoEntry, count);
}
std::string Copy::updatesFoundSoFar(std::int64_t count) {
    return countedBy(Noun::updatesFoundSoFar, count);
}

bool Copy::catalogIsCompiled() {
    return sharedTexts().catalogIsCompiled();
}

void Copy::installCatalogue(PluralCatalogue catalogue) {
    std::lock_guard guard(installedMutex());
    installedCatalogue() = std::move(catalogue);
}

}  // namespace quellmark
