#pragma once
// What an unpacked download is against the application it should replace. So far only the
// install4j identity rule, which the remembered-refusal test needs: every install4j application
// starts its identifier "com.install4j.", so only the application number in it tells two apart.
// Thread contract: static pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct Payload {
    /// The install4j application number ("1234-5678-9012-3456") that an identifier of the form
    /// "com.install4j.<number>.<anything>" carries, compared in lower case; none otherwise.
    static std::optional<std::string> install4jApplication(std::string_view identifier);
};

}  // namespace quellmark
