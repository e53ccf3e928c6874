#pragma once
// Real running applications for tests: a bundle whose executable is a copy of /bin/sleep, and a
// child process running an executable with "600", killed and reaped when it goes.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/BundleBuilder.hpp"

namespace quellmark::testing {

/// A bundle named `name` with identifier `id` whose executable `executable` is /bin/sleep.
inline std::filesystem::path sleeperBundle(const std::filesystem::path& folder,
                                           const std::string& name, const std::string& id,
                                           const std::string& executable) {
    std::ifstream in("/bin/sleep", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return BundleBuilder(name)
        .info({{"CFBundleIdentifier", id}, {"CFBundleExecutable", executable}})
        .executable(executable, bytes)
        .build(folder);
}

/// A real child process running `executable 600`. Waits until the exec happened (a
/// close-on-exec pipe reaches end of file), so /proc shows the new program.
struct SleepingChildOptions {
    /// Runs as this user (the test runs as root).
    std::optional<uid_t> asUser = std::nullopt;
    /// SIGTERM stays blocked across the exec, so a polite quit never ends it.
    bool holdsOffTerm = false;
};

class SleepingChild {
  public:
    explicit SleepingChild(const std::filesystem::path& executable,
                           SleepingChildOptions options = {}) {
        int sync[2];
        if (::pipe2(sync, O_CLOEXEC) != 0) {
            return;
        }
        const std::string path = executable.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const auto user = options.asUser;
            if (user && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0 ||
                         ::setresuid(*user, *user, *user) != 0)) {
                ::_exit(126);
            }
            if (options.holdsOffTerm) {
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &term, nullptr);
            }
            char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"),
                                  nullptr};
            ::execv(path.c_str(), argv);
            ::_exit(127);
        }
        ::close(sync[1]);
        char byte;
        while (::read(sync[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(sync[0]);
    }
    ~SleepingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);  // our own child, by its pid
            wait();
        }
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid() const { return pid_; }
    /// Reaps the child; the signal that ended it, or 0.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace quellmark::testing
