#include "QuellmarkCore/platform/RunningApplications.hpp"

#include "QuellmarkCore/ipc/ProcessStat.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quellmark::running_applications {

namespace fs = std::filesystem;

namespace {

// The kernel appends this to the link of an executable that was deleted or replaced since it
// started, which is what an update in place does; the bundle is still where it was.
constexpr std::string_view kDeleted = " (deleted)";
// /proc files read here are a few hundred bytes; anything longer is not what we expect.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

template <class Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(kMaxProcFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The effective user of a process: the second number of the "Uid:" line of its status file.
std::optional<uid_t> readEffectiveUser(pid_t pid) {
    const auto text = readSmallFile(fs::path("/proc") / std::to_string(pid) / "status");
    if (!text) {
        return std::nullopt;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Uid:")) {
            std::istringstream ids(line.substr(4));
            std::string real;
            std::string effective;
            if (ids >> real >> effective) {
                return number<uid_t>(effective);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Boot time in seconds since 1970, the "btime" line of /proc/stat.
std::optional<std::int64_t> bootTime() {
    const auto text = readSmallFile("/proc/stat");
    if (!text) {
        return std::nullopt;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("btime ")) {
            return number<std::int64_t>(std::string_view(line).substr(6));
        }
    }
    return std::nullopt;
}

std::chrono::system_clock::time_point launchDateOf(std::uint64_t startTicks,
                                                   std::optional<std::int64_t> boot) {
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const auto perSecond = static_cast<std::uint64_t>(ticksPerSecond > 0 ? ticksPerSecond : 100);
    const auto sinceBoot =
        std::chrono::seconds(startTicks / perSecond) +
        std::chrono::nanoseconds((startTicks % perSecond) * 1'000'000'000 / perSecond);
    return std::chrono::system_clock::time_point(std::chrono::seconds(boot.value_or(0))) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceBoot);
}

std::optional<fs::path> executableOf(const fs::path& link) {
    std::error_code error;
    auto target = fs::read_symlink(link, error);
    if (error || target.empty()) {
        return std::nullopt;
    }
    std::string text = target.string();
    if (text.ends_with(kDeleted)) {
        text.resize(text.size() - kDeleted.size());
    }
    return fs::path(text);
}

std::optional<std::string> bundleIdentifierOf(const fs::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist");
    if (!info) {
        return std::nullopt;
    }
    const auto found = info->find("CFBundleIdentifier");
    if (found == info->end()) {
        return std::nullopt;
    }
    const auto* identifier = found->second.as<std::string>();
    if (identifier == nullptr || identifier->empty()) {
        return std::nullopt;
    }
    return *identifier;
}

std::optional<RunningApplication> read(pid_t pid, std::optional<std::int64_t> boot) {
    const fs::path folder = fs::path("/proc") / std::to_string(pid);
    auto executable = executableOf(folder / "exe");
    if (!executable) {
        return std::nullopt;
    }
    auto bundle = enclosingBundle(*executable);
    if (!bundle) {
        return std::nullopt;
    }
    const auto stat = ProcessStat::read("/proc", pid);
    const auto euid = readEffectiveUser(pid);
    if (!stat || !stat->isAlive() || !euid) {
        return std::nullopt;
    }
    RunningApplication application;
    application.pid = pid;
    application.bundleIdentifier = bundleIdentifierOf(*bundle);
    application.executable = std::move(*executable);
    application.bundle = std::move(*bundle);
    application.startTicks = stat->startTicks;
    application.launchDate = launchDateOf(stat->startTicks, boot);
    application.euid = *euid;
    return application;
}

bool hasAppExtension(const fs::path& folder) {
    std::string extension = folder.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension == ".app" && folder.filename() != ".app";
}

std::vector<pid_t> processIds(const fs::path& procRoot) {
    std::vector<pid_t> result;
    std::error_code error;
    fs::directory_iterator entries(procRoot, error);
    if (error) {
        return result;
    }
    for (const auto& entry : entries) {
        if (const auto pid = number<pid_t>(entry.path().filename().string()); pid && *pid > 0) {
            result.push_back(*pid);
        }
    }
    std::ranges::sort(result);
    return result;
}

template <class Keep>
std::vector<RunningApplication> listWhere(Keep keep) {
    std::vector<RunningApplication> result;
    const auto boot = bootTime();
    for (const pid_t pid : processIds("/proc")) {
        if (auto application = read(pid, boot); application && keep(*application)) {
            result.push_back(std::move(*application));
        }
    }
    return result;
}

// Through syscall(): the C library's wrappers of these two are not declared for C++ everywhere.
int openPidDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int signalThroughDescriptor(int descriptor, int signalNumber) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, descriptor, signalNumber, nullptr, 0));
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

QuitSignal send(const RunningApplication& application, int signalNumber) {
    const pid_t pid = application.pid;
    if (pid <= 1 || pid == ::getpid()) {
        Log::engine().error("not signalling protected process {}", pid);
        return QuitSignal::refused;
    }
    // A pid file descriptor pins the process: once it is open and the start time still matches,
    // the signal cannot reach a newer process that was given the same pid. Kernels without one
    // (before 5.3) get the plain signal right after the same checks.
    const FileDescriptor handle(openPidDescriptor(pid));
    const bool pinned = handle.get() >= 0;
    if (!pinned && errno != ENOSYS) {
        return QuitSignal::gone;
    }
    const auto stat = ProcessStat::read("/proc", pid);
    if (!stat || !stat->isAlive() || stat->startTicks != application.startTicks) {
        Log::engine().info("process {} is no longer the one listed; nothing sent", pid);
        return QuitSignal::gone;
    }
    const auto euid = readEffectiveUser(pid);
    if (!euid) {
        return QuitSignal::gone;
    }
    if (*euid != ::geteuid()) {
        Log::engine().error("not signalling process {} of another user", pid);
        return QuitSignal::refused;
    }
    const int result =
        pinned ? signalThroughDescriptor(handle.get(), signalNumber) : ::kill(pid, signalNumber);
    if (result != 0) {
        const int error = errno;
        if (error == ESRCH) {
            return QuitSignal::gone;
        }
        Log::engine().error("could not signal process {}: {}", pid,
                            std::error_code(error, std::generic_category()).message());
        return QuitSignal::refused;
    }
    return QuitSignal::sent;
}

}  // namespace

std::optional<fs::path> enclosingBundle(const fs::path& executable) {
    if (!executable.is_absolute()) {
        return std::nullopt;
    }
    // The innermost bundle wins: a helper application nested in another one is its own bundle.
    const auto normal = executable.lexically_normal();
    std::vector<fs::path> parts(normal.begin(), normal.end());
    // parts[app] is "X.app", followed by "Contents", "MacOS" and at least the executable's name.
    for (std::size_t app = parts.size() >= 4 ? parts.size() - 4 : 0; parts.size() >= 4; --app) {
        if (parts[app + 1] == "Contents" && parts[app + 2] == "MacOS" &&
            hasAppExtension(parts[app])) {
            fs::path bundle;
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
    return pid > 0 ? read(pid, bootTime()) : std::nullopt;
}

std::optional<fs::path> mainBundle() {
    auto executable = executableOf("/proc/self/exe");
    return executable ? enclosingBundle(*executable) : std::nullopt;
}

std::vector<RunningApplication> list() {
    return listWhere([](const RunningApplication&) { return true; });
}

std::vector<RunningApplication> withBundleIdentifier(std::string_view bundleIdentifier) {
    return listWhere([&](const RunningApplication& application) {
        return application.bundleIdentifier == bundleIdentifier;
    });
}

std::vector<RunningApplication> atBundlePaths(
    const std::set<std::string, std::less<>>& bundlePaths) {
    return listWhere([&](const RunningApplication& application) {
        return bundlePaths.contains(application.bundle.string());
    });
}

bool isRunning(const RunningApplication& application) {
    if (application.pid <= 0) {
        return false;
    }
    const auto stat = ProcessStat::read("/proc", application.pid);
    return stat && stat->isAlive() && stat->startTicks == application.startTicks;
}

QuitSignal quit(const RunningApplication& application) {
    return send(application, SIGTERM);
}

QuitSignal forceQuit(const RunningApplication& application) {
    return send(application, SIGKILL);
}

std::vector<pid_t> children(pid_t pid, const fs::path& procRoot) {
    std::vector<pid_t> result;
    if (pid <= 0) {
        return result;
    }
    const fs::path tasks = procRoot / std::to_string(pid) / "task";
    bool offered = false;
    for (const pid_t task : processIds(tasks)) {
        const auto text = readSmallFile(tasks / std::to_string(task) / "children");
        if (!text) {
            continue;
        }
        offered = true;
        std::istringstream words(*text);
        for (std::string word; words >> word;) {
            if (const auto child = number<pid_t>(word); child && *child > 0) {
                result.push_back(*child);
            }
        }
    }
    if (!offered) {
        // Kernels built without the children files: every process names its parent.
        for (const pid_t other : processIds(procRoot)) {
            if (const auto stat = ProcessStat::read(procRoot, other); stat && stat->parent == pid) {
                result.push_back(other);
            }
        }
    }
    std::ranges::sort(result);
    // Not std::ranges::unique: its subrange does not compile with clang 14 over libstdc++ 12.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace quellmark::running_applications
