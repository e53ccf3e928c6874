#include "tests/fuzz/FuzzTarget.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace quellmark::fuzz {
namespace {

// Generous even under the sanitizers: every parser here reads at a few hundred nanoseconds per
// byte at worst; the findings this guards against took seconds for 100 KB.
constexpr double kBudgetBaseSeconds = 0.25;
constexpr double kBudgetSecondsPerByte = 5e-6;
constexpr int kBudgetAttempts = 3;

std::map<std::string, Target, std::less<>>& registry() {
    static std::map<std::string, Target, std::less<>> all;
    return all;
}

Mode& mode() {
    static Mode current = Mode::fuzzing;
    return current;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

const std::map<std::string, Target, std::less<>>& targets() {
    return registry();
}

Registration::Registration(const char* name, Target target) {
    registry().emplace(name, target);
}

void setMode(Mode newMode) {
    mode() = newMode;
}

void fail(std::string_view what) {
    if (mode() == Mode::replay) {
        throw Failure{std::string(what)};
    }
    std::fprintf(stderr, "fuzz target: broken promise: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

std::string_view text(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void withinLinearTime(std::size_t size, const std::function<void()>& work) {
    if (mode() == Mode::replay) {
        work();
        return;
    }
    const double budget = kBudgetBaseSeconds + kBudgetSecondsPerByte * static_cast<double>(size);
    // Processor time still counts page faults and reclaim, so on a loaded machine one run of a
    // fast input can overrun; an input that grows faster than linear overruns every time.
    double spent = 0;
    for (int attempt = 0; attempt < kBudgetAttempts; ++attempt) {
        const double start = threadSeconds();
        work();
        spent = threadSeconds() - start;
        if (spent <= budget) {
            return;
        }
    }
    fail("took " + std::to_string(spent) + " s for " + std::to_string(size) +
         " bytes (each of " + std::to_string(kBudgetAttempts) +
         " runs), beyond a linear budget of " + std::to_string(budget) + " s");
}

const std::filesystem::path& scratch() {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quellmark-fuzz-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

std::filesystem::path freshFolder(std::string_view name) {
    const auto path = scratch() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

void checkStable(const Url& url) {
    const auto again = Url::parse(url.string());
    check(again.has_value(), "a URL's own text does not parse: " + url.string());
    check(*again == url && again->host() == url.host() && again->path() == url.path() &&
              again->query() == url.query() && again->fragment() == url.fragment() &&
              again->port() == url.port(),
          "a URL's own text parses to another URL: " + url.string());
}

std::filesystem::path writeScratch(std::string_view name, Bytes bytes) {
    const auto path = scratch() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

}  // namespace quellmark::fuzz
