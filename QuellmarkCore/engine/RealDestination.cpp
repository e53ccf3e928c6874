#include "QuellmarkCore/engine/RealDestination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"
#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark::real_destination {

namespace {

// A folder's real path, or why it has none.
struct Answer {
    enum class Kind { found, notFound, cannotBeEntered } kind = Kind::notFound;
    std::string path;
};

bool deniedAccess(int error) noexcept { return error == EACCES || error == EPERM; }

// Opens the folder without reading it and asks the kernel where the descriptor really points:
// links on the way are followed once, by the kernel, so the answer cannot be raced.
Answer real(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {deniedAccess(errno) ? Answer::Kind::cannotBeEntered : Answer::Kind::notFound, {}};
    }
    std::array<char, 1024> buffer{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    ::close(fd);
    if (length <= 0) {
        return {Answer::Kind::notFound, {}};
    }
    return {Answer::Kind::found, std::string(buffer.data(), static_cast<std::size_t>(length))};
}

bool takenByRoot(const std::string& candidate) {
    if (!PrivilegedSwapWire::isSafeAbsolutePath(candidate) || !candidate.ends_with(".app")) {
        return false;
    }
    return wire_text::split(candidate, '/', false).size() >= 2;
}

bool insideScanLocations(const std::string& realParent,
                         const std::vector<std::filesystem::path>& scanLocations) {
    for (const auto& location : scanLocations) {
        const auto answer = real(location.string());
        if (answer.kind != Answer::Kind::found) {
            continue;  // a location that cannot be opened simply matches nothing
        }
        const auto& r = answer.path;
        if (realParent == r || r == "/" ||
            (realParent.size() > r.size() && realParent.starts_with(r) &&
             realParent[r.size()] == '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string storedAsGiven(const std::string& path) { return path; }

std::variant<std::filesystem::path, Refusal> resolve(
    const std::filesystem::path& recorded, const std::vector<std::filesystem::path>& scanLocations,
    const Normaliser& normaliser) {
    std::string path = recorded.string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty() || path.front() != '/') {
        return Refusal::notFound;
    }
    const auto slash = path.rfind('/');
    if (slash + 1 == path.size()) {
        return Refusal::notFound;
    }
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        return deniedAccess(errno) ? Refusal::folderCannotBeEntered : Refusal::notFound;
    }
    if (S_ISLNK(info.st_mode)) {
        return Refusal::appIsALink;
    }
    if (!S_ISDIR(info.st_mode)) {
        return Refusal::notFound;
    }
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const auto realParent = real(parent);
    if (realParent.kind == Answer::Kind::notFound) {
        return Refusal::notFound;
    }
    if (realParent.kind == Answer::Kind::cannotBeEntered) {
        return Refusal::folderCannotBeEntered;
    }
    const std::string candidate =
        realParent.path == "/" ? "/" + name : realParent.path + "/" + name;
    if (!takenByRoot(candidate)) {
        return Refusal::notAPathRootTakes;
    }
    if (normaliser(realParent.path) != realParent.path) {
        return Refusal::folderSpelledAnotherWay;
    }
    if (!scanLocations.empty() && !insideScanLocations(realParent.path, scanLocations)) {
        return Refusal::outsideScanLocations;
    }
    return std::filesystem::path(candidate);
}

SummaryAndNextAction sentence(Refusal refusal) {
    constexpr std::string_view moveOrByHand =
        "Move the app into the Applications folder, or install this update by hand from the "
        "developer";
    switch (refusal) {
        case Refusal::appIsALink:
            return {tr("this app is a symbolic link to a copy kept somewhere else, and an update "
                       "that needs administrator rights is only made where the app really is"),
                    tr("Put the app itself in this folder in place of the link, or install this "
                       "update by hand from the developer")};
        case Refusal::notFound:
            return {tr("the app is no longer where Quellmark found it"),
                    tr("Check for updates again")};
        case Refusal::folderCannotBeEntered:
            return {tr("the folder this app is in could not be entered, so where the app really "
                       "is cannot be worked out"),
                    tr("Check that this Mac lets you open the folder the app is in, or install "
                       "this update by hand from the developer")};
        case Refusal::notAPathRootTakes:
            return {tr("this app's path is one that an update needing administrator rights "
                       "cannot be given"),
                    tr(moveOrByHand)};
        case Refusal::folderSpelledAnotherWay:
            return {tr("the folder this app is in has a name stored in a form that an update "
                       "needing administrator rights cannot use"),
                    tr(moveOrByHand)};
        case Refusal::outsideScanLocations:
            return {tr("the place this app really is lies outside the folders Quellmark scans"),
                    tr("Add the folder the app is really in under Scan locations, behind "
                       "Advanced in Settings, or install this update by hand from the developer")};
    }
    return {};
}

}  // namespace quellmark::real_destination
