#include "QuellmarkCore/support/Log.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace quellmark {
namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    bool echo = [] {
        const char* v = std::getenv("QUELLMARK_LOG_STDERR");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    bool opened = false;
    std::map<std::string, std::unique_ptr<Log>, std::less<>> categories;
};

LogState& state() {
    static LogState* s = new LogState;  // never destroyed: logging may happen during exit
    return *s;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::notice: return LOG_NOTICE;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

}  // namespace

Log& Log::category(std::string_view name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.categories.find(name);
    if (it == s.categories.end()) {
        it = s.categories.emplace(std::string(name), std::make_unique<Log>(std::string(name))).first;
    }
    return *it->second;
}

Log& Log::engine() { return category("engine"); }
Log& Log::security() { return category("security"); }
Log& Log::installer() { return category("installer"); }
Log& Log::presence() { return category("presence"); }
Log& Log::activation() { return category("activation"); }

void Log::write(LogLevel level, std::string_view message) {
    auto& s = state();
    Sink sink;
    bool echo = false;
    {
        std::lock_guard lock(s.mutex);
        sink = s.sink;
        echo = s.echo;
        if (!sink && !s.opened) {
            static const std::string ident(kBundleIdentifier);
            openlog(ident.c_str(), LOG_PID, LOG_USER);
            s.opened = true;
        }
    }
    const std::string text(message);
    if (sink) {
        sink(name_, level, text);
        return;
    }
    syslog(syslogPriority(level), "[%s] %s", name_.c_str(), text.c_str());
    if (echo) {
        std::fprintf(stderr, "%s [%s] %s: %s\n", std::string(kBundleIdentifier).c_str(),
                     name_.c_str(), levelName(level), text.c_str());
    }
}

void Log::setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void Log::setEchoToStderr(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

}  // namespace quellmark
