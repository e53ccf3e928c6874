#include "QuellmarkCore/privileged/RootScriptRunner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "QuellmarkCore/process/PosixError.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

extern char** environ;

namespace quellmark {

namespace {

using Steady = std::chrono::steady_clock::time_point;

constexpr int kDescendantPasses = 8;

// The entries' step lines and what the timer has done about them; shared by the output reader,
// the timer and, at the end, the caller.
class RunnerStepWatch {
  public:
    RunnerStepWatch(RootScriptRunner::Limit limit, std::filesystem::path workRoot, double regrace)
        : limit_(std::move(limit)), workRoot_(std::move(workRoot)), regrace_(regrace) {}

    // A repeated line keeps the time its step began.
    void note(const RootStepLine& line, Steady at) {
        std::lock_guard guard(lock_);
        if (current_ && current_->line == line) {
            return;
        }
        current_ = Current{line, at};
    }

    // The timer's turn: re-sweeps and at most one cut. Children are ended outside the lock.
    void check(pid_t shell, Steady now) {
        bool endAgain = false;
        bool cut = false;
        {
            std::lock_guard guard(lock_);
            for (auto it = sweeps_.begin(); it != sweeps_.end();) {
                auto& [bundleID, sweep] = *it;
                std::error_code error;
                const bool stillThere = std::filesystem::exists(sweep.directory, error);
                if (stillThere && current_ && current_->line.bundleID == bundleID &&
                    sweep.directory.filename() == current_->line.workName) {
                    if (seconds(now - sweep.at) >= regrace_) {
                        sweep.at = now;
                        endAgain = true;
                    }
                    ++it;
                } else {
                    it = sweeps_.erase(it);
                }
            }
            cut = cutCurrent(now);
        }
        if (cut || endAgain) {
            RootScriptRunner::endChildren(shell);
        }
    }

    std::map<std::string, RootScriptRunner::Cut> ended() const {
        std::lock_guard guard(lock_);
        return ended_;
    }

  private:
    struct Current {
        RootStepLine line;
        Steady since;
    };
    struct Sweep {
        std::filesystem::path directory;
        Steady at;
    };

    static double seconds(std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double>(d).count();
    }

    bool cutCurrent(Steady now) {
        if (!current_ || ended_.contains(current_->line.bundleID)) {
            return false;
        }
        const auto step = root_step::fromRawValue(current_->line.step);
        if (!step) {
            return false;
        }
        const auto limit = limit_(current_->line.bundleID, *step);
        if (!limit || seconds(now - current_->since) < *limit) {
            return false;
        }
        const auto directory = workDirectory(current_->line.workName);
        if (!directory || !takeGate(*directory)) {
            return false;
        }
        ended_[current_->line.bundleID] = RootScriptRunner::Cut{*step, *limit};
        sweeps_[current_->line.bundleID] = Sweep{*directory, now};
        return true;
    }

    // Only the two kinds of work folder a block makes, directly in the work root.
    std::optional<std::filesystem::path> workDirectory(const std::string& name) const {
        if (name.find('/') != std::string::npos ||
            !(name.starts_with("quellmark.") || name.starts_with("quellmark-pkg."))) {
            return std::nullopt;
        }
        return workRoot_ / name;
    }

    // The gate is taken without following links, and only in a folder of this user; a gate the
    // script made first means its step is past the point where a cut may land.
    static bool takeGate(const std::filesystem::path& directory) {
        struct stat info {};
        if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            return false;
        }
        return ::mkdir((directory / "gate").c_str(), 0700) == 0;
    }

    RootScriptRunner::Limit limit_;
    std::filesystem::path workRoot_;
    double regrace_;
    mutable std::mutex lock_;
    std::optional<Current> current_;
    std::map<std::string, RootScriptRunner::Cut> ended_;
    std::map<std::string, Sweep> sweeps_;
};

struct RunnerDescriptor {
    int fd = -1;
    RunnerDescriptor() = default;
    RunnerDescriptor(const RunnerDescriptor&) = delete;
    RunnerDescriptor& operator=(const RunnerDescriptor&) = delete;
    ~RunnerDescriptor() { reset(); }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

void runnerPipe(RunnerDescriptor& read, RunnerDescriptor& write) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw PosixError(errno);
    }
    read.fd = fds[0];
    write.fd = fds[1];
}

void runnerCheck(int rc) {
    if (rc != 0) {
        throw PosixError(rc);
    }
}

pid_t runnerSpawn(const std::string& script, int out, int err) {
    posix_spawn_file_actions_t actions;
    runnerCheck(posix_spawn_file_actions_init(&actions));
    struct ActionsGuard {
        posix_spawn_file_actions_t* a;
        ~ActionsGuard() { posix_spawn_file_actions_destroy(a); }
    } actionsGuard{&actions};
    runnerCheck(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    runnerCheck(posix_spawn_file_actions_adddup2(&actions, out, 1));
    runnerCheck(posix_spawn_file_actions_adddup2(&actions, err, 2));
    runnerCheck(posix_spawn_file_actions_addclosefrom_np(&actions, 3));

    posix_spawnattr_t attributes;
    runnerCheck(posix_spawnattr_init(&attributes));
    struct AttributesGuard {
        posix_spawnattr_t* a;
        ~AttributesGuard() { posix_spawnattr_destroy(a); }
    } attributesGuard{&attributes};
    runnerCheck(posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    sigset_t none;
    sigemptyset(&none);
    runnerCheck(posix_spawnattr_setsigmask(&attributes, &none));
    sigset_t all;
    sigfillset(&all);
    runnerCheck(posix_spawnattr_setsigdefault(&attributes, &all));

    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = script;
    char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, environ);
    if (rc != 0) {
        throw PosixError(rc, "Quellmark could not run /bin/sh: " + PosixError::reason(rc),
                         "/bin/sh");
    }
    return pid;
}

std::int32_t runnerReap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The parent of every process, read from /proc/<pid>/stat (the field after the command name,
// which may itself hold parentheses).
std::multimap<pid_t, pid_t> runnerChildrenByParent() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != '\0') {
            continue;
        }
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        if (fields >> state >> parent && parent > 0) {
            children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    return children;
}

void runnerAppendLines(std::string& pending, std::string_view bytes,
                       const std::function<void(std::string_view)>& line) {
    pending.append(bytes);
    std::size_t start = 0;
    for (auto feed = pending.find('\n'); feed != std::string::npos;
         feed = pending.find('\n', start)) {
        line(std::string_view(pending).substr(start, feed - start));
        start = feed + 1;
    }
    pending.erase(0, start);
}

}  // namespace

RootScriptRunner::Result RootScriptRunner::run(std::string_view script, Limit limit,
                                               std::filesystem::path workRoot, double tick,
                                               double regrace) {
    return run(script, std::move(limit), std::move(workRoot), tick, regrace, Timing{});
}

RootScriptRunner::Result RootScriptRunner::run(std::string_view script, Limit limit,
                                               std::filesystem::path workRoot, double tick,
                                               double regrace, const Timing& timing) {
    RunnerDescriptor outRead, outWrite, errRead, errWrite;
    runnerPipe(outRead, outWrite);
    runnerPipe(errRead, errWrite);
    RunnerStepWatch watch(std::move(limit), std::move(workRoot), regrace);
    const pid_t shell = runnerSpawn(std::string(script), outWrite.fd, errWrite.fd);
    outWrite.reset();
    errWrite.reset();

    const auto clock = timing.clock ? timing.clock : Clock::system();
    std::jthread timer([&watch, &timing, clock, shell, tick](std::stop_token stop) {
        const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(tick));
        while (clock->sleepFor(period, stop)) {
            watch.check(shell, clock->monotonicNow());
            if (timing.checked) {
                timing.checked();
            }
        }
    });

    std::string out;
    std::string err;
    std::string pending;
    auto stepLine = [&](std::string_view bytes) {
        if (const auto line = RootStepLine::parse(unicode::sanitizedUtf8(bytes))) {
            watch.note(*line, clock->monotonicNow());
            if (timing.stepNoted) {
                timing.stepNoted(*line);
            }
        }
    };
    pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                fds[i].fd = -1;
                continue;
            }
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            if (i == 0) {
                out.append(bytes);
                runnerAppendLines(pending, bytes, stepLine);
            } else {
                err.append(bytes);
            }
        }
    }
    Result result;
    result.status = runnerReap(shell);
    timer.request_stop();
    timer.join();
    result.stdoutText = unicode::sanitizedUtf8(out);
    result.stderrText = unicode::sanitizedUtf8(err);
    result.cuts = watch.ended();
    return result;
}

std::set<pid_t> RootScriptRunner::descendants(pid_t pid) {
    const auto children = runnerChildrenByParent();
    std::set<pid_t> found;
    std::vector<pid_t> stack{pid};
    while (!stack.empty()) {
        const pid_t parent = stack.back();
        stack.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (it->second > 0 && it->second != pid && found.insert(it->second).second) {
                stack.push_back(it->second);
            }
        }
    }
    return found;
}

void RootScriptRunner::endChildren(pid_t pid) {
    std::set<pid_t> stopped;
    for (int pass = 0; pass < kDescendantPasses; ++pass) {
        bool any = false;
        for (const pid_t child : descendants(pid)) {
            if (stopped.insert(child).second) {
                ::kill(child, SIGSTOP);
                any = true;
            }
        }
        if (!any) {
            break;
        }
    }
    for (const pid_t child : stopped) {
        ::kill(child, SIGKILL);
    }
}

}  // namespace quellmark
