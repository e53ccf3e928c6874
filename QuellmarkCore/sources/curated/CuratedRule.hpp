#pragma once
// The curated catalogue's per-application check rules. So far only the test every feed reader
// shares: whether fetched bytes are an HTML page rather than the document that was asked for.
//
// Thread contract: static pure functions; any thread.

#include <cstddef>
#include <string_view>

namespace quellmark {

class CuratedRule {
  public:
    CuratedRule() = delete;

    /// How much of the start of an answer the page test reads.
    static constexpr std::size_t kWebPageProbeBytes = 4096;

    /// Whether the first 4096 bytes, lower-cased, after leading white space, byte-order marks, an
    /// XML declaration and comments, begin with "<!doctype html" or "<html".
    static bool isWebPage(std::string_view data);
};

}  // namespace quellmark
