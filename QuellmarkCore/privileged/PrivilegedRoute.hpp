#pragma once
// Which way a privileged batch went, and which way the privileged installer fell silent.
//
// Thread contract: plain values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class PrivilegedRoute { installer, passwordPrompt };

enum class InstallerSilence { probeUnanswered, interrupted, batchUnanswered };

namespace privileged_route {
std::string_view rawValue(PrivilegedRoute route) noexcept;
std::optional<PrivilegedRoute> fromRawValue(std::string_view raw) noexcept;
}  // namespace privileged_route

namespace installer_silence {
std::string_view rawValue(InstallerSilence silence) noexcept;
std::optional<InstallerSilence> fromRawValue(std::string_view raw) noexcept;
/// Why the installer's answer is missing. Always English: it goes into technical detail.
std::string_view detail(InstallerSilence silence) noexcept;
}  // namespace installer_silence

/// JSON: the raw value; any other value throws JsonDecodeError.
void to_json(nlohmann::json& j, const PrivilegedRoute& route);
void from_json(const nlohmann::json& j, PrivilegedRoute& route);

}  // namespace quellmark
