#include "QuellmarkCore/platform/RunningApplications.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace quellmark::running_applications {

namespace {

// The kernel appends this to the link of an executable that was deleted or replaced since it
// started, which is what an update in place does; the bundle is still where it was.
constexpr std::string_view kDeleted = " (deleted)";

std::optional<std::filesystem::path> executableOf(const std::filesystem::path& link) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(link, error);
    if (error || target.empty()) {
        return std::nullopt;
    }
    std::string text = target.string();
    if (text.ends_with(kDeleted)) {
        text.resize(text.size() - kDeleted.size());
    }
    return std::filesystem::path(text);
}

std::optional<RunningApplication> fromLink(pid_t pid, const std::filesystem::path& link) {
    auto executable = executableOf(link);
    if (!executable) {
        return std::nullopt;
    }
    auto bundle = enclosingBundle(*executable);
    if (!bundle) {
        return std::nullopt;
    }
    return RunningApplication{pid, std::move(*executable), std::move(*bundle)};
}

bool hasAppExtension(const std::filesystem::path& folder) {
    std::string extension = folder.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension == ".app" && folder.filename() != ".app";
}

}  // namespace

std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable) {
    if (!executable.is_absolute()) {
        return std::nullopt;
    }
    // The innermost bundle wins: a helper application nested in another one is its own bundle.
    const auto normal = executable.lexically_normal();
    std::vector<std::filesystem::path> parts(normal.begin(), normal.end());
    // parts[app] is "X.app", followed by "Contents", "MacOS" and at least the executable's name.
    for (std::size_t app = parts.size() >= 4 ? parts.size() - 4 : 0; parts.size() >= 4; --app) {
        if (parts[app + 1] == "Contents" && parts[app + 2] == "MacOS" &&
            hasAppExtension(parts[app])) {
            std::filesystem::path bundle;
            for (std::size_t k = 0; k <= app; ++k) {
                bundle /= parts[k];
            }
            return bundle;
        }
        if (app == 0) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> ofProcess(pid_t pid) {
    return fromLink(pid, std::filesystem::path("/proc") / std::to_string(pid) / "exe");
}

std::optional<std::filesystem::path> mainBundle() {
    auto executable = executableOf("/proc/self/exe");
    return executable ? enclosingBundle(*executable) : std::nullopt;
}

std::vector<RunningApplication> list() {
    std::vector<RunningApplication> result;
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    if (error) {
        return result;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || end != name.data() + name.size() || pid <= 0) {
            continue;
        }
        if (auto app = fromLink(pid, entry.path() / "exe")) {
            result.push_back(std::move(*app));
        }
    }
    std::ranges::sort(result, {}, &RunningApplication::pid);
    return result;
}

}  // namespace quellmark::running_applications
