#pragma once
// Builds small Mach-O files for tests: a single-architecture image (64-bit little-endian by
// default, or 32-bit) whose segments hold the given sections, and fat files around such images.
// Sections may be given with raw offsets and sizes to make malformed files.
//
// Threads: a plain builder.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellmark::testing {

class MachOBuilder {
  public:
    static constexpr std::int32_t kArm64 = 0x0100000C;
    static constexpr std::int32_t kX86_64 = 0x01000007;

    explicit MachOBuilder(std::int32_t cpuType = kArm64) : cpuType_(cpuType) {}

    /// A section whose bytes follow the load commands.
    MachOBuilder& section(std::string segment, std::string section, std::string bytes,
                          std::uint32_t flags = 0);
    /// A section record with an explicit file offset and size (from the start of the image).
    MachOBuilder& rawSection(std::string segment, std::string section, std::uint32_t offset,
                             std::uint64_t size, std::uint32_t flags = 0);
    /// A load command of any kind with this payload after its 8-byte kind and size.
    MachOBuilder& command(std::uint32_t kind, std::string payload);
    /// A 32-bit image (LC_SEGMENT and 68-byte sections) instead of 64-bit.
    MachOBuilder& thirtyTwoBit();
    /// Overrides the header's load-command count.
    MachOBuilder& commandCount(std::uint32_t count);
    /// The header's CPU subtype (0 by default).
    MachOBuilder& subtype(std::uint32_t cpuSubtype);

    std::string build() const;

    struct FatSlice {
        std::int32_t cpuType;
        std::string bytes;
        std::uint32_t cpuSubtype = 0;
    };
    /// A fat file with 32-bit (20-byte) or 64-bit (32-byte) entries, slices aligned to 16 bytes.
    static std::string fat(const std::vector<FatSlice>& slices, bool sixtyFourBitEntries = false);
    /// A fat file with one plain image per CPU type, in the order given:
    /// `MachOBuilder::universal({MachOBuilder::kArm64, MachOBuilder::kX86_64})`.
    static std::string universal(const std::vector<std::int32_t>& cpuTypes);
    /// A fat header with explicit (cpu, offset, size) entries and nothing else.
    static std::string fatHeader(
        const std::vector<std::tuple<std::int32_t, std::uint64_t, std::uint64_t>>& entries,
        bool sixtyFourBitEntries = false);

  private:
    struct Section {
        std::string segment;
        std::string name;
        std::string bytes;
        std::uint32_t flags;
        std::optional<std::pair<std::uint32_t, std::uint64_t>> raw;
    };
    std::int32_t cpuType_;
    std::uint32_t cpuSubtype_ = 0;
    bool is32_ = false;
    std::optional<std::uint32_t> commandCount_;
    std::vector<Section> sections_;
    std::vector<std::pair<std::uint32_t, std::string>> commands_;
};

}  // namespace quellmark::testing
