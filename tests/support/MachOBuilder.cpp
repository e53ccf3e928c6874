#include "tests/support/MachOBuilder.hpp"

#include <tuple>

namespace quellmark::testing {
namespace {

// Bytes beyond the eighth are zero, so wide zero fields can be written in one call.
void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(i < 8 ? static_cast<char>((value >> (8 * i)) & 0xFF) : '\0');
    }
}

void putBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void putName(std::string& out, const std::string& name) {
    std::string field = name.substr(0, 16);
    field.resize(16, '\0');
    out += field;
}

}  // namespace

MachOBuilder& MachOBuilder::section(std::string segment, std::string section, std::string bytes,
                                    std::uint32_t flags) {
    sections_.push_back({std::move(segment), std::move(section), std::move(bytes), flags, {}});
    return *this;
}

MachOBuilder& MachOBuilder::rawSection(std::string segment, std::string section,
                                       std::uint32_t offset, std::uint64_t size,
                                       std::uint32_t flags) {
    sections_.push_back(
        {std::move(segment), std::move(section), {}, flags, std::make_pair(offset, size)});
    return *this;
}

MachOBuilder& MachOBuilder::command(std::uint32_t kind, std::string payload) {
    commands_.emplace_back(kind, std::move(payload));
    return *this;
}

MachOBuilder& MachOBuilder::thirtyTwoBit() {
    is32_ = true;
    return *this;
}

MachOBuilder& MachOBuilder::commandCount(std::uint32_t count) {
    commandCount_ = count;
    return *this;
}

MachOBuilder& MachOBuilder::subtype(std::uint32_t cpuSubtype) {
    cpuSubtype_ = cpuSubtype;
    return *this;
}

std::string MachOBuilder::build() const {
    const std::size_t headerSize = is32_ ? 28 : 32;
    const std::size_t segmentSize = is32_ ? 56 : 72;
    const std::size_t sectionSize = is32_ ? 68 : 80;
    // One segment command per section keeps the layout simple; readers walk them all.
    std::size_t commandsSize = sections_.size() * (segmentSize + sectionSize);
    for (const auto& [kind, payload] : commands_) {
        commandsSize += 8 + payload.size();
    }
    std::size_t dataOffset = headerSize + commandsSize;

    std::string commands;
    std::string data;
    for (const Section& section : sections_) {
        std::uint32_t offset = 0;
        std::uint64_t size = 0;
        if (section.raw) {
            offset = section.raw->first;
            size = section.raw->second;
        } else {
            offset = static_cast<std::uint32_t>(dataOffset + data.size());
            size = section.bytes.size();
            data += section.bytes;
        }
        putLittle(commands, is32_ ? 0x1 : 0x19, 4);
        putLittle(commands, segmentSize + sectionSize, 4);
        putName(commands, section.segment);
        if (is32_) {
            putLittle(commands, 0, 4 * 4);  // vmaddr, vmsize, fileoff, filesize
            putLittle(commands, 0, 8);      // maxprot, initprot
            putLittle(commands, 1, 4);      // nsects
            putLittle(commands, 0, 4);      // flags
            putName(commands, section.name);
            putName(commands, section.segment);
            putLittle(commands, 0, 4);  // addr
            putLittle(commands, size, 4);
            putLittle(commands, offset, 4);
            putLittle(commands, 0, 12);  // align, reloff, nreloc
            putLittle(commands, section.flags, 4);
            putLittle(commands, 0, 8);  // reserved1, reserved2
        } else {
            putLittle(commands, 0, 8 * 4);  // vmaddr, vmsize, fileoff, filesize
            putLittle(commands, 0, 8);      // maxprot, initprot
            putLittle(commands, 1, 4);      // nsects
            putLittle(commands, 0, 4);      // flags
            putName(commands, section.name);
            putName(commands, section.segment);
            putLittle(commands, 0, 8);  // addr
            putLittle(commands, size, 8);
            putLittle(commands, offset, 4);
            putLittle(commands, 0, 12);  // align, reloff, nreloc
            putLittle(commands, section.flags, 4);
            putLittle(commands, 0, 12);  // reserved1..3
        }
    }
    for (const auto& [kind, payload] : commands_) {
        putLittle(commands, kind, 4);
        putLittle(commands, 8 + payload.size(), 4);
        commands += payload;
    }

    std::string out;
    putLittle(out, is32_ ? 0xFEEDFACE : 0xFEEDFACF, 4);
    putLittle(out, static_cast<std::uint32_t>(cpuType_), 4);
    putLittle(out, cpuSubtype_, 4);
    putLittle(out, 2, 4);  // executable
    putLittle(
        out,
        commandCount_.value_or(static_cast<std::uint32_t>(sections_.size() + commands_.size())), 4);
    putLittle(out, commands.size(), 4);
    putLittle(out, 0, 4);  // flags
    if (!is32_) {
        putLittle(out, 0, 4);  // reserved
    }
    return out + commands + data;
}

namespace {

std::string fatHeaderWith(
    const std::vector<std::tuple<std::int32_t, std::uint64_t, std::uint64_t>>& entries,
    const std::vector<std::uint32_t>& subtypes, bool sixtyFourBitEntries) {
    std::string out;
    putBig(out, sixtyFourBitEntries ? 0xCAFEBABF : 0xCAFEBABE, 4);
    putBig(out, entries.size(), 4);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& [cpu, offset, size] = entries[index];
        putBig(out, static_cast<std::uint32_t>(cpu), 4);
        putBig(out, index < subtypes.size() ? subtypes[index] : 0, 4);
        if (sixtyFourBitEntries) {
            putBig(out, offset, 8);
            putBig(out, size, 8);
            putBig(out, 0, 8);  // align, reserved
        } else {
            putBig(out, offset, 4);
            putBig(out, size, 4);
            putBig(out, 0, 4);
        }
    }
    return out;
}

}  // namespace

std::string MachOBuilder::fatHeader(
    const std::vector<std::tuple<std::int32_t, std::uint64_t, std::uint64_t>>& entries,
    bool sixtyFourBitEntries) {
    return fatHeaderWith(entries, {}, sixtyFourBitEntries);
}

std::string MachOBuilder::fat(const std::vector<FatSlice>& slices, bool sixtyFourBitEntries) {
    const std::size_t entrySize = sixtyFourBitEntries ? 32 : 20;
    std::size_t offset = 8 + slices.size() * entrySize;
    std::vector<std::tuple<std::int32_t, std::uint64_t, std::uint64_t>> entries;
    std::vector<std::uint32_t> subtypes;
    for (const FatSlice& slice : slices) {
        offset = (offset + 15) / 16 * 16;
        entries.emplace_back(slice.cpuType, offset, slice.bytes.size());
        subtypes.push_back(slice.cpuSubtype);
        offset += slice.bytes.size();
    }
    std::string out = fatHeaderWith(entries, subtypes, sixtyFourBitEntries);
    for (std::size_t index = 0; index < slices.size(); ++index) {
        out.resize(std::get<1>(entries[index]), '\0');
        out += slices[index].bytes;
    }
    return out;
}

std::string MachOBuilder::universal(const std::vector<std::int32_t>& cpuTypes) {
    std::vector<FatSlice> slices;
    for (const std::int32_t cpu : cpuTypes) {
        slices.push_back({cpu, MachOBuilder(cpu).build()});
    }
    return fat(slices);
}

}  // namespace quellmark::testing
