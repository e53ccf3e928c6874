#pragma once
// How a source tells the resolver how it found its answer (the Sparkle source's "defaults",
// "homebrew", "executable", …). The resolver puts a sink into the context of each question to a
// source; code anywhere inside that source's work records into it, and child work inherits it by
// copying the context. Without a sink, recording does nothing.
// Thread contract: a Sink is immutable and may be called from any thread; its receiving function
// must guard what it collects.

#include <functional>
#include <memory>
#include <string_view>

#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {

struct SourceContext;

class SourceProvenance {
  public:
    SourceProvenance() = delete;

    class Sink {
      public:
        using Receive = std::function<void(UpdateChannel, std::string_view)>;
        explicit Sink(Receive receive) : receive_(std::move(receive)) {}
        void receive(UpdateChannel channel, std::string_view text) const {
            if (receive_) {
                receive_(channel, text);
            }
        }

      private:
        Receive receive_;
    };

    /// Hands the text to the context's sink, when it has one.
    static void record(const SourceContext& context, UpdateChannel channel, std::string_view text);
};

}  // namespace quellmark
