#pragma once
// Before anything is offered, the ranked answers that other answers show to be wrong for the
// application are set aside (a cask repackaging what the own feed calls a beta, a build the feed
// already knows, another download line, releases the own updater would put back, releases for
// another macOS, …), downloads for Apple silicon only are marked, releases waiting for Homebrew
// are collected and the rest are put into candidate order. Every removal rewrites the removed
// answer's report as withheld with its reason.
//
// Each rule is a function over the judging state; `prune` runs them once, in order.
// Thread contract: static functions without state; a state belongs to one pass.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace quellmark {

struct JudgingState;
class Url;

class RankedReleasePruning {
  public:
    RankedReleasePruning() = delete;

    /// The file names a download address serves at present (blocks).
    using ServedFileNames = std::function<std::vector<std::string>(const Url&, std::stop_token)>;

    static void prune(JudgingState& state, const ServedFileNames& servedFileNames,
                      bool onlyThroughHomebrew, std::stop_token stop);

    /// 1: a curated answer makes the Vesk catalogue's answers redundant.
    static void catalogueCovers(JudgingState& state);
    // 2 to 6 only for copies Homebrew did not install; they remove Homebrew answers.
    /// 2: the own feed calls the cask's version a beta, or keeps a stable line below it.
    static void ownFeedCallsItBeta(JudgingState& state);
    /// 3: the cask's version is a not-newer own-feed version with a build number appended.
    static void ownFeedNamesRelease(JudgingState& state);
    /// 4: the own feed publishes the cask's version with another build.
    static void ownFeedPublishesAnotherBuild(JudgingState& state);
    /// 5: the cask downloads from another line of the vendor's server than the own feed.
    static void ownFeedOffersAnotherLine(JudgingState& state);
    /// 6: an unversioned cask download still serves the installed version.
    static void downloadServesInstalled(JudgingState& state, const ServedFileNames& served,
                                        std::stop_token stop);
    /// 7: the own feed offers an older build than the installed one under a newer version.
    static void ownFeedOffersOlderBuild(JudgingState& state);
    /// 8: the application's own updater would put back anything newer than its release.
    static void ownUpdaterWouldPutBack(JudgingState& state);
    /// 9: the vendor lists one version per macOS release.
    static void versionPerMacOS(JudgingState& state);
    /// 10: a download named Apple-silicon-only by one source is so for every source.
    static void appleSiliconDownloads(JudgingState& state);
    /// 11: releases waiting for Homebrew, and the candidate order.
    static void awaitHomebrewAndOrder(JudgingState& state, bool onlyThroughHomebrew);
};

}  // namespace quellmark
