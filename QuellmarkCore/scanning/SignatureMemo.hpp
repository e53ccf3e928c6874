#pragma once
// Remembers a signature verdict per bundle path while the bundle's signature files keep their
// modification times, because reading a signature costs far more than three status calls.
// At its limit the memo is emptied whole rather than evicting single entries.
//
// Thread contract: any thread. The lock guards only `known_`; the stamp is taken before it and the
// verdict read after releasing it, so two threads may read one bundle at once (the later store
// wins) and no file is read while the lock is held.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quellmark {

template <class Verdict>
class SignatureMemo {
  public:
    /// Modification times in nanoseconds of the paths whose change may change the signature;
    /// absent where the path cannot be examined (symbolic links followed).
    struct Stamp {
        std::optional<std::int64_t> codeResources;  // Contents/_CodeSignature/CodeResources
        std::optional<std::int64_t> executables;    // the Contents/MacOS folder itself
        std::optional<std::int64_t> infoPlist;      // Contents/Info.plist

        explicit Stamp(const std::filesystem::path& bundle)
            : codeResources(modified(inside(bundle, "Contents/_CodeSignature/CodeResources"))),
              executables(modified(inside(bundle, "Contents/MacOS"))),
              infoPlist(modified(inside(bundle, "Contents/Info.plist"))) {}
        Stamp(std::optional<std::int64_t> a, std::optional<std::int64_t> b,
              std::optional<std::int64_t> c)
            : codeResources(a), executables(b), infoPlist(c) {}

        friend bool operator==(const Stamp&, const Stamp&) = default;

      private:
        // The path of an item inside the bundle. Every scan takes a stamp of every bundle, so the
        // usual path (no trailing separator) is joined as text rather than piece by piece.
        static std::string inside(const std::filesystem::path& bundle, std::string_view relative) {
            const std::string& base = bundle.native();
            if (base.empty() || base.back() == '/') {
                return (bundle / relative).native();
            }
            std::string joined;
            joined.reserve(base.size() + 1 + relative.size());
            joined.append(base).append(1, '/').append(relative);
            return joined;
        }

        static std::optional<std::int64_t> modified(const std::string& path) {
            struct stat status {};
            if (::stat(path.c_str(), &status) != 0) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                   static_cast<std::int64_t>(status.st_mtim.tv_nsec);
        }
    };

    using Read = std::function<Verdict(const std::filesystem::path& bundle)>;

    explicit SignatureMemo(std::size_t limit = 8192) : limit_(limit) {}

    Verdict verdict(const std::filesystem::path& bundle, const Read& read) {
        const Stamp stamp(bundle);
        const std::string key = bundle.string();
        {
            std::lock_guard guard(lock_);
            const auto it = known_.find(key);
            if (it != known_.end() && it->second.first == stamp) {
                return it->second.second;
            }
        }
        Verdict fresh = read(bundle);
        std::lock_guard guard(lock_);
        if (known_.size() >= limit_) {
            known_.clear();
        }
        known_.insert_or_assign(key, std::make_pair(stamp, fresh));
        return fresh;
    }

    std::size_t count() const {
        std::lock_guard guard(lock_);
        return known_.size();
    }

  private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::pair<Stamp, Verdict>> known_;
    std::size_t limit_;
};

}  // namespace quellmark
