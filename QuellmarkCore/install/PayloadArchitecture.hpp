#pragma once
// The Mach-O processor types an application bundle's main executable holds, read from the first
// 4 KiB of the file (the fat header's entries, or the one type of a single-architecture file).
//
// Only the reading half is here so far; the refusal of a payload that would take away native
// execution comes with the install checks.
//
// Thread contract: static pure functions; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>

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
};

}  // namespace quellmark
