#pragma once
// One vendor serves its appcasts from a cgi script ("/cgi-bin/sparkle.cgi?<product>") and keeps a
// test feed beside each one (the same query with "T" appended). These rules say where that test
// feed is, when it is read, and when an installed copy is one of its beta builds.
//
// The vendor's host comes from the shared vendor host table (key "zorirar-updates"); the rules
// accept it with and without the "www." label.
//
// Thread contract: static pure functions over a table built once; any thread.

#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <set>
#include <string>

namespace quellmark {

struct InstalledApp;

class ZoRirarTestFeed {
  public:
    ZoRirarTestFeed() = delete;

    /// The vendor's two update hosts, lower-case.
    static const std::set<std::string, std::less<>>& hosts();

    /// For an https feed on one of `hosts` at exactly "/cgi-bin/sparkle.cgi" with a query of one
    /// to eight ASCII letters or digits: the same address (host lower-cased) with "T" appended to
    /// the query. nullopt otherwise.
    static std::optional<Url> address(const Url& feed);

    /// Whether the test feed is read for the application: only when one exists beside the feed,
    /// always under the beta preference, never once the person chose a channel, and otherwise
    /// for an installed beta build.
    static bool isRead(const InstalledApp& app, const std::optional<Url>& feed,
                       SourceChannelPreference preference,
                       std::optional<SourceChannelPreference> ownChoice);

    /// A test feed exists beside the feed and the installed short version names a prerelease.
    static bool isBetaBuild(const InstalledApp& app, const std::optional<Url>& feed);
};

}  // namespace quellmark
