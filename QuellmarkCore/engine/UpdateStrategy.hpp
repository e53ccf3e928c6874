#pragma once
// How a work item installs its update.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string_view>

namespace quellmark {

enum class UpdateStrategy {
    directSwap,        // replace the application bundle
    silentPkg,         // install a flat package without its installer's interface
    installerHandoff,  // hand the payload to the developer's own installer
};

namespace update_strategy {
/// "directSwap", "silentPkg", "installerHandoff".
std::string_view rawValue(UpdateStrategy strategy) noexcept;
/// Exactly one of the three texts; anything else (other letter case included) gives none.
std::optional<UpdateStrategy> fromRawValue(std::string_view raw) noexcept;
}  // namespace update_strategy

}  // namespace quellmark
