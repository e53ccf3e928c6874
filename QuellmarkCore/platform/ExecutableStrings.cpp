#include "QuellmarkCore/platform/ExecutableStrings.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::size_t kMaxRunForAddress = 65536;
constexpr std::size_t kMinRunForAddress = 12;
constexpr std::size_t kMaxChain = 65536;
constexpr std::uint64_t kReadBudget = 64ull * 1024 * 1024;
constexpr std::size_t kChunkSize = 1024 * 1024;
constexpr std::size_t kMemoLimit = 4096;
constexpr int kMaxGap = 15;

using Bytes = std::vector<std::uint8_t>;

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

struct Key {
    std::string path;
    std::uint64_t size;
    std::int64_t seconds;
    std::int64_t nanoseconds;
    std::int32_t cpu;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
        std::size_t h = std::hash<std::string>{}(key.path);
        for (std::uint64_t part :
             {key.size, static_cast<std::uint64_t>(key.seconds),
              static_cast<std::uint64_t>(key.nanoseconds),
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.cpu))}) {
            h ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return h;
    }
};

struct Memo {
    std::mutex lock;
    std::unordered_map<Key, ExecutableStrings, KeyHash> answers;
};

Memo& memo() {
    static Memo instance;
    return instance;
}

bool contains(std::span<const std::uint8_t> haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

bool beginsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string decoded(std::span<const std::uint8_t> bytes) {
    return unicode::sanitizedUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool isPrintable(std::uint8_t byte) {
    return byte >= 0x21 && byte <= 0x7E;
}

// The state of one scan over the section ranges.
class RunReader {
  public:
    ExecutableStrings strings;

    void process(std::span<const std::uint8_t> chunk) {
        bool betweenRuns = true;
        std::size_t start = 0;
        for (std::size_t index = 0; index < chunk.size(); ++index) {
            const std::uint8_t byte = chunk[index];
            if (isPrintable(byte)) {
                if (betweenRuns) {
                    if (run_.empty()) {
                        runGap_ = gap_;
                    }
                    start = index;
                    betweenRuns = false;
                }
                continue;
            }
            if (!betweenRuns) {
                run_.insert(run_.end(), chunk.begin() + static_cast<std::ptrdiff_t>(start),
                            chunk.begin() + static_cast<std::ptrdiff_t>(index));
            }
            if (!run_.empty()) {
                endRun();
            }
            if (gap_) {
                gap_ = byte == 0 && *gap_ < kMaxGap ? std::optional<int>(*gap_ + 1) : std::nullopt;
            }
            betweenRuns = true;
        }
        if (!betweenRuns) {
            // A run goes on across chunks.
            run_.insert(run_.end(), chunk.begin() + static_cast<std::ptrdiff_t>(start),
                        chunk.end());
        }
    }

    void endRange() {
        if (!run_.empty()) {
            endRun();
        }
        gap_.reset();
        chain_.clear();
    }

  private:
    void endRun() {
        if (std::find(run_.begin(), run_.end(), std::uint8_t{'{'}) != run_.end()) {
            for (std::string_view marker :
                 {ExecutableStrings::kTargetMarker, ExecutableStrings::kArchMarker}) {
                if (!strings.markers.contains(std::string(marker)) && contains(run_, marker)) {
                    strings.markers.insert(std::string(marker));
                }
            }
        }
        const bool isAddress = run_.size() >= kMinRunForAddress &&
                               run_.size() <= kMaxRunForAddress && contains(run_, "https://");
        if (isAddress) {
            strings.addressRuns.push_back(decoded(run_));
            if (!runGap_) {
                chain_ = run_;
            } else if (chain_.empty()) {
                appendToChain();
            } else {
                keyCheck();
                appendToChain();
            }
        } else {
            if (runGap_ && !chain_.empty()) {
                keyCheck();
            }
            chain_.clear();
        }
        run_.clear();
        gap_ = 0;
    }

    void keyCheck() {
        if (beginsWith(run_, ExecutableStrings::kPublicKeyMarker)) {
            Bytes padded = chain_;
            padded.insert(padded.end(), ExecutableStrings::kPublicKeyMarker.begin(),
                          ExecutableStrings::kPublicKeyMarker.end());
            strings.paddedKeyRuns.push_back(decoded(padded));
        }
    }

    void appendToChain() {
        if (chain_.size() + run_.size() > kMaxChain) {
            chain_ = run_;
        } else {
            chain_.insert(chain_.end(), run_.begin(), run_.end());
        }
    }

    Bytes run_;
    std::optional<int> gap_;
    std::optional<int> runGap_;
    Bytes chain_;
};

// The file ranges of the string sections of the chosen 64-bit slice, sorted by offset; nullopt for
// anything else. Read errors are thrown.
std::optional<std::vector<Range>> sectionRanges(const macho::MachOFile& file, std::int32_t cpu) {
    const auto table = file.slices();
    if (!table) {
        return std::nullopt;
    }
    const macho::Slice* slice = macho::MachOFile::choose(*table, cpu);
    if (slice == nullptr || slice->size < 32) {
        return std::nullopt;
    }
    const auto image = file.image(*slice);
    // Only 64-bit little-endian images are read; 32-bit and big-endian ones give no ranges.
    if (!image || !image->is64Bit || image->swapped) {
        return std::nullopt;
    }
    const auto sections = image->sections();
    if (!sections) {
        return std::nullopt;
    }
    std::vector<Range> ranges;
    for (const macho::Section& section : *sections) {
        const std::string name = section.segmentName + "," + section.sectionName;
        if (!ExecutableStrings::stringSections().contains(name)) {
            continue;
        }
        if (section.size == 0 || macho::isZeroFillSectionType(section.flags)) {
            continue;
        }
        if (!macho::fitsWithin(section.fileOffset, section.size, slice->size)) {
            return std::nullopt;
        }
        ranges.push_back({slice->offset + section.fileOffset, section.size});
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.offset < b.offset; });
    return ranges;
}

ExecutableStrings scan(const macho::MachOFile& file, std::int32_t cpu) {
    const auto ranges = sectionRanges(file, cpu);
    if (!ranges) {
        return ExecutableStrings::nothing();
    }
    RunReader reader;
    std::uint64_t budget = kReadBudget;
    for (const Range& range : *ranges) {
        if (budget == 0) {
            continue;
        }
        std::uint64_t remaining = std::min(budget, range.length);
        std::uint64_t offset = range.offset;
        while (remaining > 0) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunkSize));
            const Bytes chunk = file.read(offset, want);
            if (chunk.empty()) {
                return ExecutableStrings::nothing();
            }
            budget -= chunk.size();
            remaining -= chunk.size();
            offset += chunk.size();
            reader.process(chunk);
        }
        reader.endRange();
    }
    return std::move(reader.strings);
}

}  // namespace

const std::set<std::string, std::less<>>& ExecutableStrings::stringSections() {
    static const std::set<std::string, std::less<>> names{"__TEXT,__cstring", "__TEXT,__const",
                                                          "__DATA_CONST,__const"};
    return names;
}

ExecutableStrings ExecutableStrings::read(const std::filesystem::path& path, std::int32_t cpu) {
    auto file = macho::MachOFile::open(path);
    if (!file) {
        return nothing();
    }
    Key key{path.string(), file->size(), file->modificationSeconds(),
            file->modificationNanoseconds(), cpu};
    {
        std::lock_guard guard(memo().lock);
        if (auto it = memo().answers.find(key); it != memo().answers.end()) {
            return it->second;
        }
    }
    ExecutableStrings answer;
    try {
        answer = scan(*file, cpu);
    } catch (const macho::MachOReadError&) {
        return nothing();  // not remembered: the next call tries again
    }
    {
        std::lock_guard guard(memo().lock);
        if (memo().answers.size() >= kMemoLimit) {
            memo().answers.clear();
        }
        memo().answers.insert_or_assign(std::move(key), answer);
    }
    return answer;
}

}  // namespace quellmark
