#include "QuellmarkCore/security/reports/SecurityBundleStamp.hpp"

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

#include <sys/stat.h>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

// A modification date at the precision of the stored form, so stored and fresh stamps compare
// exactly.
Date stampDate(const struct timespec& time) {
    const Date exact(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
    return dates::fromSecondsSinceReferenceDate(dates::secondsSinceReferenceDate(exact));
}

fs::path resolvedBundle(const fs::path& bundle) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(bundle.lexically_normal(), error);
    return error ? bundle.lexically_normal() : resolved;
}

std::optional<SecurityBundleStamp::FileStamp> optionalFileStamp(const nlohmann::json& j,
                                                                std::string_view key) {
    const auto found = j.find(key);
    if (found == j.end() || found->is_null())
        return std::nullopt;
    if (!found->is_object())
        throw JsonDecodeError(std::string(key), "a file stamp is not an object");
    SecurityBundleStamp::FileStamp stamp;
    from_json(*found, stamp);
    return stamp;
}

}  // namespace

std::optional<SecurityBundleStamp::FileStamp> SecurityBundleStamp::FileStamp::read(
    const fs::path& item) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{stampDate(info.st_mtim), static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<SecurityBundleStamp> SecurityBundleStamp::read(const Url& bundle) {
    if (!bundle.isFileUrl())
        return std::nullopt;
    return read(bundle.filePath());
}

std::optional<SecurityBundleStamp> SecurityBundleStamp::read(const fs::path& bundle) {
    const fs::path resolved = resolvedBundle(bundle);
    auto root = FileStamp::read(resolved);
    if (!root)
        return std::nullopt;
    SecurityBundleStamp stamp;
    stamp.path = resolved.string();
    stamp.root = *root;
    stamp.plist = FileStamp::read(resolved / "Contents" / "Info.plist");
    if (const auto executable = TrustPolicy::mainExecutable(resolved))
        stamp.executable = FileStamp::read(*executable);
    stamp.resources = FileStamp::read(resolved / "Contents" / "_CodeSignature" / "CodeResources");
    return stamp;
}

void to_json(nlohmann::json& j, const SecurityBundleStamp::FileStamp& stamp) {
    j = nlohmann::json::object();
    j["modified"] = json::encodeReferenceDate(stamp.modified);
    j["size"] = stamp.size;
    j["inode"] = stamp.inode;
}

void from_json(const nlohmann::json& j, SecurityBundleStamp::FileStamp& stamp) {
    if (!j.is_object())
        throw JsonDecodeError("", "a file stamp is not an object");
    const auto modified = j.find("modified");
    if (modified == j.end())
        throw JsonDecodeError("modified", "a file stamp has no modification date");
    const auto date = json::decodeReferenceDate(*modified);
    if (!date)
        throw JsonDecodeError("modified", "a file stamp's modification date is not a date");
    stamp.modified = *date;
    stamp.size = json::required<std::uint64_t>(j, "size");
    stamp.inode = json::required<std::uint64_t>(j, "inode");
}

void to_json(nlohmann::json& j, const SecurityBundleStamp& stamp) {
    j = nlohmann::json::object();
    j["path"] = stamp.path;
    j["root"] = stamp.root;
    if (stamp.plist)
        j["plist"] = *stamp.plist;
    if (stamp.executable)
        j["executable"] = *stamp.executable;
    if (stamp.resources)
        j["resources"] = *stamp.resources;
}

void from_json(const nlohmann::json& j, SecurityBundleStamp& stamp) {
    if (!j.is_object())
        throw JsonDecodeError("", "a bundle stamp is not an object");
    stamp.path = json::required<std::string>(j, "path");
    const auto root = j.find("root");
    if (root == j.end() || !root->is_object())
        throw JsonDecodeError("root", "a bundle stamp has no root stamp");
    from_json(*root, stamp.root);
    stamp.plist = optionalFileStamp(j, "plist");
    stamp.executable = optionalFileStamp(j, "executable");
    stamp.resources = optionalFileStamp(j, "resources");
}

}  // namespace quellmark
