#include "tests/support/FakeTool.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quellmark::testing {

namespace {

// A `case` pattern in which only `*` and `?` are wildcards; everything else is literal.
std::string casePattern(std::string_view glob) {
    std::string pattern;
    std::string literal;
    for (char c : glob) {
        if (c == '*' || c == '?') {
            if (!literal.empty()) {
                pattern += shellWord(literal);
                literal.clear();
            }
            pattern += c;
        } else {
            literal += c;
        }
    }
    if (!literal.empty() || pattern.empty()) {
        pattern += shellWord(literal);
    }
    return pattern;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string seconds(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(wait.count() / 1000),
                  static_cast<long long>(wait.count() % 1000));
    return text;
}

// The body of one answer; its output comes from files so that any bytes survive.
std::string answer(const FakeTool::Behaviour& b, const std::string& id, const char* indent) {
    std::string s;
    if (!b.out.empty()) {
        s += std::string(indent) + "cat \"$fake_data/" + id + ".out\"\n";
    }
    if (!b.err.empty()) {
        s += std::string(indent) + "cat \"$fake_data/" + id + ".err\" >&2\n";
    }
    if (!b.script.empty()) {
        s += std::string(indent) + ". \"$fake_data/" + id + ".sh\"\n";
    }
    if (b.delay.count() > 0) {
        s += std::string(indent) + "fake_wait " + seconds(b.delay) + "\n";
    }
    if (b.hang) {
        s += std::string(indent) + "while :; do fake_wait 1; done\n";
    }
    s += std::string(indent) + "exit " + std::to_string(b.exitCode) + "\n";
    return s;
}

}  // namespace

FakeTool::Scenario& FakeTool::Scenario::out(std::string bytes) {
    behaviour_.out = std::move(bytes);
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::err(std::string bytes) {
    behaviour_.err = std::move(bytes);
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::exitCode(int code) {
    behaviour_.exitCode = code;
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::delay(std::chrono::milliseconds wait) {
    behaviour_.delay = wait;
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::hang() {
    behaviour_.hang = true;
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::runs(std::string shell) {
    behaviour_.script = std::move(shell);
    tool_->write();
    return *this;
}

FakeTool::Scenario& FakeTool::Scenario::answer(Behaviour behaviour) {
    behaviour_ = std::move(behaviour);
    tool_->write();
    return *this;
}

FakeTool::FakeTool(const std::filesystem::path& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {
    path_ = folder_ / name_;
    dataFolder_ = folder_ / ("." + name_ + ".fake");
    std::filesystem::create_directories(dataFolder_);
    write();
}

FakeTool& FakeTool::out(std::string bytes) {
    default_.out = std::move(bytes);
    write();
    return *this;
}

FakeTool& FakeTool::err(std::string bytes) {
    default_.err = std::move(bytes);
    write();
    return *this;
}

FakeTool& FakeTool::exitCode(int code) {
    default_.exitCode = code;
    write();
    return *this;
}

FakeTool& FakeTool::delay(std::chrono::milliseconds wait) {
    default_.delay = wait;
    write();
    return *this;
}

FakeTool& FakeTool::hang() {
    default_.hang = true;
    write();
    return *this;
}

FakeTool& FakeTool::ignoreSigterm() {
    ignoreSigterm_ = true;
    write();
    return *this;
}

FakeTool::Scenario& FakeTool::whenGlob(std::string pattern) {
    Scenario& scenario = scenarios_.emplace_back(Scenario(*this, Scenario::Kind::glob));
    scenario.glob_ = std::move(pattern);
    write();
    return scenario;
}

FakeTool::Scenario& FakeTool::whenArgs(std::vector<std::string> arguments) {
    Scenario& scenario = scenarios_.emplace_back(Scenario(*this, Scenario::Kind::exact));
    scenario.argv_ = std::move(arguments);
    write();
    return scenario;
}

FakeTool& FakeTool::clearScenarios() {
    scenarios_.clear();
    write();
    return *this;
}

void FakeTool::write() {
    std::string script = "#!/bin/sh\n# Fake " + name_ + " written by the test harness.\n";
    script += "fake_data=" + shellWord(dataFolder_.string()) + "\n";
    script += "fake_child=\n";
    if (ignoreSigterm_) {
        script += "trap '' TERM\n";
    } else {
        script +=
            "trap 'if [ -n \"$fake_child\" ]; then kill \"$fake_child\" 2>/dev/null; fi; "
            "exit 143' TERM\n";
    }
    // Logged after the trap: once a call shows in the log, its signal handling is in place.
    // One printf is one append, so concurrent calls do not interleave records.
    script += "printf '%s\\0' \"$#\" \"$@\" >> \"$fake_data/calls\"\n";
    // The sleeper holds none of our pipes, so a reader sees EOF as soon as this script ends.
    script +=
        "fake_wait() { sleep \"$1\" </dev/null >/dev/null 2>&1 & fake_child=$!; "
        "wait \"$fake_child\"; fake_child=; }\n";

    if (scenarios_.empty()) {
        writeBytes(dataFolder_ / "default.out", default_.out);
        writeBytes(dataFolder_ / "default.err", default_.err);
        writeBytes(dataFolder_ / "default.sh", default_.script);
        script += answer(default_, "default", "");
    } else {
        int index = 0;
        for (const auto& scenario : scenarios_) {
            auto id = std::to_string(index++);
            writeBytes(dataFolder_ / (id + ".out"), scenario.behaviour_.out);
            writeBytes(dataFolder_ / (id + ".err"), scenario.behaviour_.err);
            writeBytes(dataFolder_ / (id + ".sh"), scenario.behaviour_.script);
            if (scenario.kind_ == Scenario::Kind::glob) {
                script += "case \"$*\" in\n" + casePattern(scenario.glob_) + ")\n" +
                          answer(scenario.behaviour_, id, "    ") + "    ;;\nesac\n";
            } else {
                script += "if [ \"$#\" -eq " + std::to_string(scenario.argv_.size()) + " ]";
                for (std::size_t i = 0; i < scenario.argv_.size(); ++i) {
                    script += " && [ \"x${" + std::to_string(i + 1) +
                              "}\" = " + shellWord("x" + scenario.argv_[i]) + " ]";
                }
                script += "; then\n" + answer(scenario.behaviour_, id, "    ") + "fi\n";
            }
        }
        script += "printf 'fake %s: no scenario matches: %s\\n' " + shellWord(name_) +
                  " \"$*\" >&2\nexit 97\n";
    }

    // Replace by rename: a copy of the tool already running keeps reading the old script.
    auto temporary = dataFolder_ / "script.tmp";
    writeBytes(temporary, script);
    std::filesystem::permissions(temporary, std::filesystem::perms(0755));
    std::filesystem::rename(temporary, path_);
}

std::vector<std::vector<std::string>> FakeTool::calls() const {
    std::ifstream in(dataFolder_ / "calls", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string log = s.str();

    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(log.substr(start, end - start));
    }
    // Records are "<count>\0<arg>\0..."; a record still being written at the end is skipped.
    std::vector<std::vector<std::string>> result;
    for (std::size_t i = 0; i < fields.size();) {
        std::size_t count = std::stoul(fields[i]);
        if (i + 1 + count > fields.size()) {
            break;
        }
        result.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            fields.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
        i += 1 + count;
    }
    return result;
}

void FakeTool::clearCalls() const {
    std::error_code ignored;
    std::filesystem::remove(dataFolder_ / "calls", ignored);
}

ToolSignal::ToolSignal(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    }
}

std::string ToolSignal::wait() const {
    std::ifstream in(path_);
    std::string line;
    std::getline(in, line);
    return line;
}

bool waitUntilEnded(pid_t pid, std::chrono::milliseconds bound) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return errno == ESRCH;  // already reaped
    }
    pollfd ended{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&ended, 1, static_cast<int>(bound.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

pid_t waitForPid(const ToolSignal& signal) {
    const std::string line = signal.wait();
    try {
        return static_cast<pid_t>(std::stol(line));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace quellmark::testing
