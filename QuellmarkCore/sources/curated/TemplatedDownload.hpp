#pragma once
// Whether a file is served at an address filled in from a catalogue template: a three-valued
// answer, and an asker that never asks.
//
// Thread contract: stateless; any thread. An asker may be called from many threads at once.

#include "QuellmarkCore/support/Url.hpp"

#include <functional>
#include <optional>
#include <stop_token>

namespace quellmark {

class TemplatedDownload {
  public:
    TemplatedDownload() = delete;

    enum class Answer { served, missing, unknown };

    /// No status: unknown; 200-299: served; 404 and 410: missing; anything else: unknown.
    static Answer answer(std::optional<int> status);

    /// Never throws; honours the stop token.
    using Asker = std::function<Answer(const Url&, std::stop_token)>;
    /// Answers `unknown` at once for every address, without any request.
    static const Asker& neverAsked();
};

}  // namespace quellmark
