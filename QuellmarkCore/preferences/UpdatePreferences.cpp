#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <exception>
#include <variant>

#include "QuellmarkCore/install/BackupRetention.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace fs = std::filesystem;

namespace {

// Far above any real preferences file; a bigger one is treated as unreadable.
constexpr std::uintmax_t kMaxPreferencesBytes = 16u * 1024u * 1024u;

struct Missing {};
struct Damaged {};
using Reading = std::variant<Missing, Damaged, UpdatePreferences>;

// Missing, damaged (unreadable, or not a decodable record), or the record.
Reading readFileAt(const fs::path& location) {
    std::error_code error;
    // Not found also covers a parent that is no folder: there is no file to lose.
    if (fs::symlink_status(location, error).type() == fs::file_type::not_found) {
        return Missing{};
    }
    std::string bytes;
    try {
        bytes = readFile(location, kMaxPreferencesBytes);
    } catch (const FileError&) {
        return Damaged{};
    }
    const auto document = json::parse(bytes);
    if (!document) {
        return Damaged{};
    }
    try {
        return document->get<UpdatePreferences>();
    } catch (const std::exception&) {
        return Damaged{};
    }
}

// One owner per file: threads of this process meet at a mutex per location, processes at an
// exclusive `flock` on "<name>.lock" beside the file (the file itself is replaced by each write,
// so a lock on it would not outlive the write). Creating the folder comes first, since the lock
// file lives in it; a failure there is the write's own error.
class FileCycleLock {
  public:
    explicit FileCycleLock(const fs::path& location) : guard_(mutexFor(location)) {
        const fs::path folder = location.parent_path();
        if (!folder.empty()) {
            fs::create_directories(folder);  // throws filesystem_error
        }
        const fs::path lockPath = fs::path(location).concat(".lock");
        descriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "could not open " + lockPath.string());
        }
        while (::flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int code = errno;
                ::close(descriptor_);
                throw std::system_error(code, std::generic_category(),
                                        "could not lock " + lockPath.string());
            }
        }
    }
    ~FileCycleLock() {
        ::flock(descriptor_, LOCK_UN);
        ::close(descriptor_);
    }
    FileCycleLock(const FileCycleLock&) = delete;
    FileCycleLock& operator=(const FileCycleLock&) = delete;

  private:
    static std::mutex& mutexFor(const fs::path& location) {
        static std::mutex tableMutex;
        static std::map<fs::path, std::unique_ptr<std::mutex>> table;
        const fs::path key = fs::absolute(location).lexically_normal();
        const std::lock_guard lock(tableMutex);
        auto& slot = table[key];
        if (!slot) {
            slot = std::make_unique<std::mutex>();
        }
        return *slot;
    }

    std::unique_lock<std::mutex> guard_;
    int descriptor_ = -1;
};

void writeRecord(const UpdatePreferences& record, const fs::path& location) {
    writeFileAtomically(location, json::dump(nlohmann::json(record)));
}

}  // namespace

StorageFault::StorageFault(fs::path location)
    : QuellmarkError(tr("Quellmark could not read ") + location.filename().string() +
                     tr(", so it did not write over it."),
                     "unreadable preferences file " + location.string()),
      location_(std::move(location)) {}

void UpdatePreferences::setTracksPhoneApps(bool tracks) {
    tracksPhoneApps_ = tracks;
    if (!tracks) {
        forgottenPhoneDevices.clear();
    }
}

void UpdatePreferences::setSidebarRow(SidebarRow row, bool shown) {
    if (shown) {
        hiddenSidebarRows.erase(row);
    } else {
        hiddenSidebarRows.insert(row);
    }
}

UpdatePreferences UpdatePreferences::from(ShortForm form) {
    UpdatePreferences p;
    p.ignoredBundleIDs = std::move(form.ignoredBundleIDs);
    if (form.holds) {
        p.holds = std::move(*form.holds);
    } else {
        for (const auto& [id, version] : form.skippedVersions) {
            p.holds.emplace(id, UpdateHold{version, std::nullopt});
        }
    }
    p.skippedVersions = std::move(form.skippedVersions);
    p.checkIntervalHours = form.checkIntervalHours;
    p.coverageSharingEnabled = form.coverageSharingEnabled;
    p.autoInstallEnabled = form.autoInstallEnabled;
    p.satisfiedVersions = std::move(form.satisfiedVersions);
    p.trustedIdentities = std::move(form.trustedIdentities);
    p.knownAttention = std::move(form.knownAttention);
    p.refusedReleases = std::move(form.refusedReleases);
    p.observedIdentities = std::move(form.observedIdentities);
    p.manualSourceOverrides = std::move(form.manualSourceOverrides);
    p.sourceChannelPreferences = std::move(form.sourceChannelPreferences);
    p.customScanDirectories = std::move(form.customScanDirectories);
    p.excludedScanDirectories = std::move(form.excludedScanDirectories);
    p.quietHoursEnabled = form.quietHoursEnabled;
    p.quietHoursStart = form.quietHoursStart;
    p.quietHoursEnd = form.quietHoursEnd;
    p.keepBackups = form.keepBackups;
    return p;
}

const UpdatePreferences& UpdatePreferences::defaults() {
    static const UpdatePreferences record = from(ShortForm{});
    return record;
}

fs::path UpdatePreferences::standardLocation() {
    return paths::applicationSupport() / fileName;
}

UpdatePreferences UpdatePreferences::load(const fs::path& location) {
    auto reading = readFileAt(location);
    if (auto* record = std::get_if<UpdatePreferences>(&reading)) {
        return std::move(*record);
    }
    return defaults();
}

std::optional<UpdatePreferences> UpdatePreferences::loadIfReadable(const fs::path& location) {
    auto reading = readFileAt(location);
    if (std::holds_alternative<Damaged>(reading)) {
        return std::nullopt;
    }
    if (auto* record = std::get_if<UpdatePreferences>(&reading)) {
        return std::move(*record);
    }
    return defaults();
}

namespace {

// One read-modify-write cycle. A damaged file is never replaced by defaults: StorageFault, and
// nothing is written. When the lock cannot be taken (the folder cannot be made), the write is
// bound to fail the same way, so that error stands for the write's.
UpdatePreferences changeCycle(const fs::path& location,
                              const std::function<void(UpdatePreferences&)>& change) {
    std::optional<FileCycleLock> lock;
    std::exception_ptr lockError;
    try {
        lock.emplace(location);
    } catch (const std::exception&) {
        lockError = std::current_exception();
    }
    auto reading = readFileAt(location);
    if (std::holds_alternative<Damaged>(reading)) {
        throw StorageFault(location);
    }
    UpdatePreferences record = std::holds_alternative<UpdatePreferences>(reading)
                                   ? std::move(std::get<UpdatePreferences>(reading))
                                   : UpdatePreferences::defaults();
    change(record);
    if (lockError) {
        std::rethrow_exception(lockError);
    }
    writeRecord(record, location);
    return record;
}

}  // namespace

UpdatePreferences UpdatePreferences::update(
    const fs::path& location, const std::function<void(UpdatePreferences&)>& change) {
    return changeCycle(location, change);
}

UpdatePreferences UpdatePreferences::updateOrThrow(
    const fs::path& location, const std::function<void(UpdatePreferences&)>& change) {
    return changeCycle(location, change);
}

void UpdatePreferences::saveOrThrow(const fs::path& location) const {
    const FileCycleLock lock(location);
    if (std::holds_alternative<Damaged>(readFileAt(location))) {
        throw StorageFault(location);
    }
    writeRecord(*this, location);
}

void UpdatePreferences::save(const fs::path& location) const {
    try {
        saveOrThrow(location);
    } catch (const std::exception&) {
    }
}

std::optional<fs::path> UpdatePreferences::moveDamagedFileAside(const fs::path& location) {
    const FileCycleLock lock(location);
    if (!std::holds_alternative<Damaged>(readFileAt(location))) {
        return std::nullopt;
    }
    return moveAside(location);
}

std::function<std::optional<std::int64_t>()> UpdatePreferences::backupRetentionReader(
    fs::path location) {
    return [location = std::move(location)]() -> std::optional<std::int64_t> {
        if (auto record = loadIfReadable(location)) {
            return record->backupRetentionDays;
        }
        return std::nullopt;
    };
}

std::function<std::optional<std::int64_t>()> UpdatePreferences::backupBudgetReader(
    fs::path location) {
    return [location = std::move(location)]() -> std::optional<std::int64_t> {
        if (auto record = loadIfReadable(location)) {
            return backup_retention::budgetBytes(record->backupBudgetGB);
        }
        return std::nullopt;
    };
}

std::function<UpdatePreferences::TextSet(const std::string&)>
UpdatePreferences::disprovedCaskReader(fs::path location) {
    return [location = std::move(location)](const std::string& bundleID) -> TextSet {
        const auto record = load(location);
        const auto it = record.disprovedCasks.find(unicode::lowercased(bundleID));
        return it == record.disprovedCasks.end() ? TextSet{} : it->second;
    };
}

void hideNewRowsIfSimpleBefore(UpdatePreferences& preferences,
                               const std::set<SidebarRow>& newRows) {
    if (newRows.empty() || preferences.showHeaderSummary || preferences.showRowNotes) {
        return;
    }
    for (const SidebarRow row : allCases<SidebarRow>()) {
        // The presets never touch macOS, and Homebrew's row follows whether Homebrew is there.
        if (row == SidebarRow::macOS || row == SidebarRow::homebrew || newRows.contains(row)) {
            continue;
        }
        if (preferences.hiddenSidebarRows.contains(row) != isAdvancedRow(row)) {
            return;
        }
    }
    for (const SidebarRow row : newRows) {
        if (isAdvancedRow(row)) {
            preferences.hiddenSidebarRows.insert(row);
        }
    }
}

}  // namespace quellmark
