#pragma once
// The Mach-O processor types an application bundle's main executable holds, read from the first
// 4 KiB of the file (the fat header's entries, at most 20, or the one type of a little-endian
// single-architecture file), and the refusal of a payload that would take native execution away
// from a Mac on which the installed copy runs natively.
//
// Unreadable bundles and malformed headers give no set, which never refuses.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "QuellmarkCore/platform/MachOFile.hpp"

namespace quellmark {

class PayloadArchitecture {
  public:
    PayloadArchitecture() = delete;

    static constexpr std::int32_t arm64 = macho::kCpuTypeArm64;
    static constexpr std::int32_t x86_64 = macho::kCpuTypeX86_64;

    using CpuTypes = std::set<std::int32_t>;

    /// The processor type this Mac runs natively: arm64 when "hw.optional.arm64" reads 1, else
    /// x86_64 (also when the setting cannot be read).
    static std::int32_t runningNative();

    /// The types in the bundle's main executable (Contents/MacOS/ and CFBundleExecutable, else the
    /// bundle's name); nullopt when it cannot be found or read or is not a Mach-O file.
    static std::optional<CpuTypes> slices(const std::filesystem::path& bundle);
    /// The types named by the leading bytes of an executable; nullopt when they name none.
    static std::optional<CpuTypes> slicesInHeader(std::span<const std::uint8_t> bytes);

    /// The installed copy runs natively here (its set holds `running`) and the payload's set
    /// does not. Either set absent, or an empty installed set: false.
    static bool refuses(const std::optional<CpuTypes>& payload,
                        const std::optional<CpuTypes>& installed, std::int32_t running);
    /// The sentence of that refusal (lower case, for the caller's lead-in), or nothing.
    static std::optional<std::string> refusal(const std::optional<CpuTypes>& payload,
                                              const std::optional<CpuTypes>& installed,
                                              std::int32_t running);
};

}  // namespace quellmark
