// The installer registrar's reply, read from the first line of its output: a reply that reads has
// a known status, and its own line is one line that reads back as the same reply.

#include "QuellmarkCore/privileged/InstallerRegistrar.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(registrar_reply) {
    withinLinearTime(data.size(), [&] {
        const auto reply = InstallerRegistrar::Reply::read(text(data));
        if (!reply) {
            return;
        }
        check(InstallerRegistrar::status(InstallerRegistrar::rawValue(reply->status)) ==
                  reply->status,
              "a reply's status is no known raw value");
        const auto line = reply->line();
        check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1,
              "a reply's line is not one line");
        const auto again = InstallerRegistrar::Reply::read(line);
        check(again.has_value(), "a reply's own line does not read");
        check(*again == *reply, "a reply's own line reads as another reply");
    });
}

}  // namespace quellmark::fuzz
