// A privileged batch before it reaches root: its entries, their request form and the preparation
// that refuses the whole batch when one app entry cannot be vouched for.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "QuellmarkCore/install/SignatureState.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/RootScriptPrologue.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSnapshotPrefix = "quellmark-snapshots-";
constexpr auto kAbandonedScratchAge = std::chrono::seconds(86'400);

// Snapshot folders earlier preparations left behind for more than a day.
void batchReapAbandonedScratch(const fs::path& scratch) {
    std::error_code error;
    fs::directory_iterator entries(scratch, error);
    if (error) {
        return;
    }
    const auto cutOff = fs::file_time_type::clock::now() - kAbandonedScratchAge;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || !name.starts_with(kSnapshotPrefix)) {
            continue;
        }
        std::error_code timeError;
        const auto modified = fs::last_write_time(entry.path(), timeError);
        if (timeError || modified >= cutOff) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

fs::path batchMakeSnapshotFolder(const fs::path& scratch) {
    const fs::path folder = scratch / (std::string(kSnapshotPrefix) + Uuid::random().string());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throw fs::filesystem_error("The snapshot folder could not be made", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    ::chmod(folder.c_str(), 0700);  // whatever the umask
    return folder;
}

std::optional<std::int64_t> batchFileSize(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
}

// The checks of one app entry; the request it becomes, or the error that refuses it.
PrivilegedSwapWire batchCheckedSwap(const PrivilegedSwap::Item& item, const SignatureTools& tools) {
    const std::int64_t bytes = std::max(InstallLimits::allocatedBytes(item.destination),
                                        InstallLimits::allocatedBytes(item.payloadForInspection));
    const auto state = TrustPolicy::systemState(tools, item.payloadForInspection);
    const auto* valid = std::get_if<SignatureState::Valid>(&state.value);
    if (valid == nullptr || !valid->teamID || valid->teamID->empty()) {
        throw PrivilegedSwapError::unsignedPayload();
    }
    const auto payload = BundleVersionSnapshot::read(item.payloadForInspection);
    const auto installed = BundleVersionSnapshot::read(item.destination);
    if (!payload || !installed) {
        throw PrivilegedSwapError::invalidVersionBaseline("the app version could not be read");
    }
    if (const auto refusal = PayloadVersionPolicy::refusal(*payload, *installed, false)) {
        throw PrivilegedSwapError::invalidVersionBaseline(*refusal);
    }
    auto request = PrivilegedSwap::wire(
        PrivilegedSwap::BatchEntry::swap(item.carrying(*valid->teamID)), bytes);
    if (!request) {
        throw PrivilegedSwapError::unsignedPayload();
    }
    return std::move(*request);
}

}  // namespace

PrivilegedSwap::Item PrivilegedSwap::Item::carrying(std::string teamID) const {
    Item copy = *this;
    if (!copy.expectedTeamID) {
        copy.expectedTeamID = std::move(teamID);
    }
    return copy;
}

const std::string& PrivilegedSwap::BatchEntry::bundleID() const {
    return std::visit([](const auto& entry) -> const std::string& { return entry.bundleID; }, item);
}

void PrivilegedSwap::PreparedBatch::discardPayloads() const {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

void PrivilegedSwap::PreparedBatch::discardBackups() const {
    for (const auto& [bundleID, backup] : backups) {
        std::error_code ignored;
        fs::remove_all(backup, ignored);
    }
}

std::optional<PrivilegedSwapWire> PrivilegedSwap::wire(const BatchEntry& entry,
                                                       std::optional<std::int64_t> payloadBytes) {
    if (const auto* package = std::get_if<PkgItem>(&entry.item)) {
        return PrivilegedSwapWire::pkg({package->bundleID, package->package.string(),
                                        package->archiveSHA256, package->expectedTeamID,
                                        payloadBytes});
    }
    const auto& item = std::get<Item>(entry.item);
    if (!item.expectedTeamID) {
        return std::nullopt;
    }
    auto versionOf = [](const fs::path& bundle) {
        return BundleVersionSnapshot::read(bundle).value_or(BundleVersionSnapshot{});
    };
    return PrivilegedSwapWire::swap({
        .bundleID = item.bundleID,
        .archivePath = item.archive.string(),
        .archiveSHA256 = item.archiveSHA256,
        .archiveFormat = std::string(archive_format::rawValue(item.format)),
        .payloadRelativePath = item.payloadRelativePath,
        .destinationPath = item.destination.string(),
        .owner = item.owner,
        .group = item.group,
        .expectedTeamID = *item.expectedTeamID,
        .installedVersion = versionOf(item.destination),
        .payloadVersion = versionOf(item.payloadForInspection),
        .payloadBytes = payloadBytes,
    });
}

PrivilegedSwap::PreparedBatch PrivilegedSwap::prepare(const std::vector<BatchEntry>& entries,
                                                      const fs::path& scratchDirectory,
                                                      const SignatureTools& tools) {
    batchReapAbandonedScratch(scratchDirectory);
    PreparedBatch batch;
    batch.scratch = batchMakeSnapshotFolder(scratchDirectory);
    for (const auto& entry : entries) {
        if (const auto* package = std::get_if<PkgItem>(&entry.item)) {
            // Root checks a package for itself.
            batch.entries.push_back(*wire(entry, batchFileSize(package->package)));
            continue;
        }
        try {
            batch.entries.push_back(batchCheckedSwap(std::get<Item>(entry.item), tools));
        } catch (...) {
            batch.discardBackups();
            batch.discardPayloads();
            throw EntryRefusal(entry.bundleID(), std::current_exception());
        }
    }
    return batch;
}

std::string PrivilegedSwap::script(const std::vector<BatchEntry>& entries,
                                   const std::function<std::string()>& stageToken,
                                   const fs::path& platformRoot) {
    // Entries that convert to nothing keep their place with a failure-only block; the others
    // are assembled as a prepared batch would be.
    std::vector<PrivilegedSwapWire> requests;
    std::vector<std::optional<std::string>> refused;
    for (const auto& entry : entries) {
        if (auto request = wire(entry, std::nullopt)) {
            requests.push_back(std::move(*request));
            refused.emplace_back();
        } else {
            refused.emplace_back(entry.bundleID());
        }
    }
    if (requests.size() == entries.size()) {
        return script(requests, stageToken, platformRoot);
    }
    // In order: the prologue, then each entry's block.
    std::string text = root_script::prologue(platformRoot);
    std::size_t next = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        text += '\n';
        if (refused[index]) {
            text += failureOnlyBlock(*refused[index]);
            continue;
        }
        const auto& request = requests[next++];
        if (!request.isWellFormed()) {
            text += failureOnlyBlock(request.bundleID());
        } else if (const auto* swap = std::get_if<PrivilegedSwapWire::Swap>(&request.request)) {
            text += swapBlock(*swap, index, stageToken(), platformRoot);
        } else {
            text += pkgBlock(std::get<PrivilegedSwapWire::Package>(request.request), platformRoot);
        }
    }
    return text + "\n";
}

}  // namespace quellmark
