#pragma once
// Category loggers: `Log::engine().info("custom icon kept on {}", path)`.
//
// Messages are lower-case sentences. They go to syslog with the bundle identifier as ident and the
// category in front, and to stderr as well when QUELLMARK_LOG_STDERR=1 or setEchoToStderr(true).
// Personal values are passed through `privateValue()` so they never reach the log in the clear.
// Thread contract: every member may be called from any thread; the sink is swapped under a lock.

#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>

namespace quellmark {

enum class LogLevel { debug, info, notice, error, fault };

class Log {
public:
    static Log& engine();
    static Log& security();
    static Log& installer();
    static Log& presence();
    static Log& activation();
    /// Any other category (`"homebrew"`, `"network"`, …); the same object for the same name.
    static Log& category(std::string_view name);

    const std::string& name() const noexcept { return name_; }

    template <class... Args>
    void debug(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::debug, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void info(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void notice(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::notice, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::error, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args>
    void fault(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::fault, fmt::format(f, std::forward<Args>(args)...));
    }

    void write(LogLevel level, std::string_view message);

    /// Where every message goes instead of syslog/stderr; tests capture with it. Empty restores.
    using Sink = std::function<void(const std::string& category, LogLevel, const std::string&)>;
    static void setSink(Sink sink);
    static void setEchoToStderr(bool on);

    explicit Log(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

/// Stands in the log for a personal value (a user name, a token, an e-mail address).
inline std::string privateValue(std::string_view) { return "<private>"; }

}  // namespace quellmark
