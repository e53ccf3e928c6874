#include "QuellmarkCore/process/SystemCommandExecutor.hpp"

#include "QuellmarkCore/process/BackgroundReaper.hpp"
#include "QuellmarkCore/process/CommandRunCore.hpp"
#include "QuellmarkCore/process/OutputTail.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quellmark {

namespace {

using command_run::Cancellation;
using command_run::SignalSender;

constexpr int kPassMilliseconds = 20;
constexpr double kKillDelaySeconds = 0.2;
constexpr std::size_t kReadBuffer = 16384;
constexpr int kReadsPerPass = 16;

double monotonicSeconds(const Clock& clock) {
    using namespace std::chrono;
    return duration<double>(clock.monotonicNow().time_since_epoch()).count();
}

/// One owned descriptor; closed when dropped.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

/// Moves a descriptor that landed on 0, 1 or 2 (possible when this process closed its standard
/// streams) to 3 or above, so the child's dup2 onto 1 and 2 cannot clobber it.
Fd raisedAboveStandardStreams(Fd fd) {
    if (fd.get() > 2) {
        return fd;
    }
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
        throw PosixError(errno);
    }
    return Fd(moved);
}

Pipe commandPipe() {
    int fds[2];
    // Close-on-exec from the start, so a concurrent spawn elsewhere cannot inherit it.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw PosixError(errno);
    }
    Pipe pipe{Fd(fds[0]), Fd(fds[1])};
    pipe.read = raisedAboveStandardStreams(std::move(pipe.read));
    pipe.write = raisedAboveStandardStreams(std::move(pipe.write));
    const int flags = ::fcntl(pipe.read.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        throw PosixError(errno);
    }
    return pipe;
}

struct Child {
    pid_t pid = -1;
    Fd stdoutRead;
    Fd stderrRead;
};

void check(int rc) {
    if (rc != 0) {
        throw PosixError(rc);
    }
}

bool hasZeroByte(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

PosixError startFailure(const std::filesystem::path& executable, int code) {
    return PosixError(code,
                      fmt::format(fmt::runtime(tr("Quellmark could not run {}: {}")),
                                  executable.string(), PosixError::reason(code)),
                      executable);
}

/// This process's environment with the request's entries added or replacing, sorted by name.
std::map<std::string, std::string> mergedEnvironment(
    const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        merged.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    for (const auto& [name, value] : extra) {
        merged[name] = value;
    }
    return merged;
}

Child spawn(const CommandRequest& request) {
    const std::string path = request.executable().string();

    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
    try {
        arguments.reserve(request.arguments().size() + 1);
        arguments.push_back(path);
        arguments.insert(arguments.end(), request.arguments().begin(), request.arguments().end());
        for (const auto& [name, value] : mergedEnvironment(request.environment())) {
            environment.push_back(name + "=" + value);
        }
        // A zero byte would silently cut the text short in the C strings below.
        if (std::any_of(arguments.begin(), arguments.end(), hasZeroByte) ||
            std::any_of(environment.begin(), environment.end(), hasZeroByte)) {
            throw PosixError(EINVAL);
        }
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        throw PosixError(ENOMEM);
    }

    Pipe out = commandPipe();
    Pipe err = commandPipe();

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions));
    struct ActionsGuard {
        posix_spawn_file_actions_t* a;
        ~ActionsGuard() { posix_spawn_file_actions_destroy(a); }
    } actionsGuard{&actions};
    check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    check(posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1));
    check(posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2));
    check(posix_spawn_file_actions_addclose(&actions, out.read.get()));
    check(posix_spawn_file_actions_addclose(&actions, out.write.get()));
    check(posix_spawn_file_actions_addclose(&actions, err.read.get()));
    check(posix_spawn_file_actions_addclose(&actions, err.write.get()));
    // Nothing but 0, 1 and 2 reaches the child, whatever other threads opened without
    // close-on-exec (askpass sockets, cache files).
    check(posix_spawn_file_actions_addclosefrom_np(&actions, 3));

    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes));
    struct AttributesGuard {
        posix_spawnattr_t* a;
        ~AttributesGuard() { posix_spawnattr_destroy(a); }
    } attributesGuard{&attributes};
    check(posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    check(posix_spawnattr_setpgroup(&attributes, 0));
    sigset_t none;
    sigemptyset(&none);
    check(posix_spawnattr_setsigmask(&attributes, &none));
    sigset_t all;
    sigfillset(&all);
    check(posix_spawnattr_setsigdefault(&attributes, &all));

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given.
    const int rc =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    if (rc != 0) {
        throw startFailure(request.executable(), rc);
    }
    return Child{pid, std::move(out.read), std::move(err.read)};
}

enum class StreamState { open, closed };

StreamState drain(int fd, OutputTail& tail, bool& progressed) {
    char buffer[kReadBuffer];
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            tail.append(std::string_view(buffer, static_cast<std::size_t>(n)));
            progressed = true;
        } else if (n == 0) {
            return StreamState::closed;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return StreamState::open;
        } else {
            return StreamState::closed;
        }
    }
    return StreamState::open;
}

/// Why a run is ending, once decided; never replaced.
struct PendingError {
    enum class Kind { cancelled, timedOut, stalled } kind;
    double after = 0;

    [[noreturn]] void raise() const {
        switch (kind) {
            case Kind::cancelled:
                throw CancelledError();
            case Kind::timedOut:
                throw CommandExecutionError::timedOut();
            case Kind::stalled:
                throw CommandExecutionError::stalled(after);
        }
        throw CancelledError();
    }
};

/// Makes sure a run that unwinds for any reason leaves no child behind: a child neither reaped
/// nor abandoned yet is killed and handed to the background reaper.
struct ChildGuard {
    pid_t pid;
    bool settled = false;
    ~ChildGuard() {
        if (!settled) {
            command_run::signalGroup(pid, SIGKILL);
            BackgroundReaper::shared().adopt(pid);
        }
    }
};

void blockingReap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::int32_t statusFromRaw(int raw) {
    if (WIFSIGNALED(raw)) {
        return WTERMSIG(raw);
    }
    return WEXITSTATUS(raw);
}

}  // namespace

namespace command_run {

void signalGroup(pid_t pid, int signal) {
    ::kill(-pid, signal);
}

CommandResult runCore(const CommandRequest& request, const Cancellation& cancellation,
                      double abandonAfterSeconds, const SignalSender& sendSignal,
                      const Clock& clock) {
    if (cancellation.isCancelled()) {
        throw CancelledError();
    }

    Child child = spawn(request);
    ChildGuard guard{child.pid};
    if (request.spawnObserver()) {
        request.spawnObserver()->observe(child.pid);
    }

    OutputTail outTail(request.outputLimit());
    OutputTail errTail(request.outputLimit());
    const double start = monotonicSeconds(clock);
    double deadline = start + request.timeoutSeconds();

    // Progress rules: the probe counts only when a stall limit is set.
    const std::optional<double>& stallLimit = request.stallTimeoutSeconds();
    const std::optional<double>& firstOutputLimit = request.firstOutputDeadlineSeconds();
    const std::optional<double>& allowance = request.progressAllowanceSeconds();
    const CommandProgressProbe* probe =
        (stallLimit && request.progressProbe()) ? &*request.progressProbe() : nullptr;
    const double sampleInterval = stallLimit ? std::clamp(*stallLimit * 0.25, 0.02, 1.0) : 1.0;
    std::uint64_t lastSample = probe ? probe->sample() : 0;
    double lastSampleTime = start;
    double nextSampleTime = start + sampleInterval;
    double lastProgressTime = start;
    bool anyOutputSeen = false;
    const double deadlineCap = start + request.timeoutSeconds() + allowance.value_or(0);

    std::optional<PendingError> pending;
    std::optional<double> signalTime;
    bool killSent = false;
    bool reaped = false;
    int rawStatus = 0;
    bool outClosed = false;
    bool errClosed = false;

    for (bool firstPass = true;; firstPass = false) {
        if (!firstPass) {
            pollfd fds[2];
            nfds_t count = 0;
            if (!outClosed)
                fds[count++] = pollfd{child.stdoutRead.get(), POLLIN, 0};
            if (!errClosed)
                fds[count++] = pollfd{child.stderrRead.get(), POLLIN, 0};
            ::poll(fds, count, kPassMilliseconds);
        }
        const double now = monotonicSeconds(clock);

        // Output already waiting counts before any limit is judged: a pass that came late must
        // not call a child stalled that wrote in time.
        bool progressed = false;
        if (!outClosed) {
            outClosed = drain(child.stdoutRead.get(), outTail, progressed) == StreamState::closed;
        }
        if (!errClosed) {
            errClosed = drain(child.stderrRead.get(), errTail, progressed) == StreamState::closed;
        }
        if (progressed) {
            lastProgressTime = now;
            anyOutputSeen = true;
        }

        if (probe && now >= nextSampleTime) {
            const std::uint64_t sample = probe->sample();
            if (sample != lastSample) {
                lastProgressTime = now;
                if (allowance) {
                    deadline = std::min(deadline + (now - lastSampleTime), deadlineCap);
                }
            }
            nextSampleTime = now + sampleInterval;
            lastSampleTime = now;
            lastSample = sample;
        }

        if (!pending) {
            if (cancellation.isCancelled()) {
                pending = PendingError{PendingError::Kind::cancelled};
            } else if (now >= deadline) {
                pending = PendingError{PendingError::Kind::timedOut};
            } else if (stallLimit && now - lastProgressTime >= *stallLimit) {
                pending = PendingError{PendingError::Kind::stalled, *stallLimit};
            } else if (!anyOutputSeen && firstOutputLimit && now - start >= *firstOutputLimit) {
                pending = PendingError{PendingError::Kind::stalled, *firstOutputLimit};
            }
        }

        if (pending) {
            if (!signalTime) {
                sendSignal(child.pid, SIGTERM);
                signalTime = now;
            }
            if (!killSent && now - *signalTime >= kKillDelaySeconds) {
                sendSignal(child.pid, SIGKILL);
                killSent = true;
            }
        }

        if (!reaped) {
            int raw = 0;
            const pid_t r = ::waitpid(child.pid, &raw, WNOHANG);
            if (r == child.pid) {
                reaped = true;
                rawStatus = raw;
                guard.settled = true;
            } else if (r < 0 && errno != EINTR) {
                const int code = errno;
                child.stdoutRead.reset();
                child.stderrRead.reset();
                sendSignal(child.pid, SIGKILL);
                blockingReap(child.pid);
                guard.settled = true;
                throw PosixError(code);
            } else if (r == 0 && pending && killSent &&
                       now - *signalTime >= abandonAfterSeconds + kKillDelaySeconds) {
                BackgroundReaper::shared().adopt(child.pid);
                guard.settled = true;
                pending->raise();
            }
        }

        if (reaped && pending) {
            // Even a child that exited on SIGTERM sees its group get SIGKILL before we return.
            if (killSent) {
                pending->raise();
            }
            continue;
        }
        if (reaped && outClosed && errClosed) {
            return CommandResult(statusFromRaw(rawStatus), unicode::sanitizedUtf8(outTail.bytes()),
                                 unicode::sanitizedUtf8(errTail.bytes()), request.outputLimit());
        }
    }
}

}  // namespace command_run

CommandResult SystemCommandExecutor::run(const CommandRequest& request, std::stop_token stop) {
    command_run::Cancellation cancellation;
    // Runs at once when stop was already requested, so nothing is started then.
    std::stop_callback onStop(stop, [&cancellation] { cancellation.cancel(); });
    return command_run::runCore(request, cancellation, command_run::kAbandonAfterSeconds,
                                command_run::signalGroup);
}

}  // namespace quellmark
