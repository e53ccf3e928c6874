#pragma once
// Which of a set of language tags best serve the user's preferred languages.
//
// Stands in for the platform's localisation matcher: given the tags a document offers and the
// user's preference list, it answers the offered tags that best serve the first preference any of
// them serves, best first. Tags compare without regard to case and with "_" read as "-".
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quellmark::localization {

/// For the first preference that any offered tag serves: the offered tags equal to it, then
/// those equal to a shorter form of it ("de" for "de-CH", "zh-Hant" for "zh-Hant-TW"), longest
/// first, then those more specific than it ("de-AT" for "de"), in offered order. Tags are returned
/// as offered, without duplicates. Empty when no offered tag serves any preference.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& offered,
                                                const std::vector<std::string>& preferences);

}  // namespace quellmark::localization
