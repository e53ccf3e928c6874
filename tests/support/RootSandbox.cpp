#include "tests/support/RootSandbox.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "QuellmarkCore/support/ShellWord.hpp"
#include "tests/support/TestPaths.hpp"

extern char** environ;

namespace quellmark::testing {

namespace {

namespace fs = std::filesystem;

// Debian's tools that behave like the macOS ones the scripts name, linked at those places.
constexpr std::string_view kSandboxPlainTools[] = {
    "/bin/cat",          "/bin/chmod",      "/bin/cp",          "/bin/date",
    "/bin/dd",           "/bin/echo",       "/bin/kill",        "/bin/ln",
    "/bin/ls",           "/bin/mkdir",      "/bin/mv",          "/bin/ps",
    "/bin/pwd",          "/bin/rm",         "/bin/rmdir",       "/bin/sh",
    "/bin/sleep",        "/bin/sync",       "/bin/test",        "/usr/bin/awk",
    "/usr/bin/basename", "/usr/bin/cut",    "/usr/bin/dirname", "/usr/bin/env",
    "/usr/bin/false",    "/usr/bin/find",   "/usr/bin/grep",    "/usr/bin/head",
    "/usr/bin/id",       "/usr/bin/mktemp", "/usr/bin/od",      "/usr/bin/printf",
    "/usr/bin/sed",      "/usr/bin/shasum", "/usr/bin/sort",    "/usr/bin/tail",
    "/usr/bin/tar",      "/usr/bin/touch",  "/usr/bin/tr",      "/usr/bin/true",
    "/usr/bin/uniq",     "/usr/bin/wc",     "/usr/bin/xargs",   "/usr/bin/xxd",
    "/usr/bin/7z",       "/usr/bin/gzip",   "/usr/bin/bzip2",   "/usr/bin/xz",
};

// The shims answered by the sandbox tool program, and where macOS keeps each.
constexpr std::pair<std::string_view, std::string_view> kSandboxProgramShims[] = {
    {"/usr/bin/stat", "stat"},
    {"/usr/bin/xattr", "xattr"},
    {"/usr/bin/chflags", "chflags"},
    {"/usr/bin/plutil", "plutil"},
    {"/usr/libexec/PlistBuddy", "PlistBuddy"},
};

// The hand-written shims in tests/support/fakes, and where macOS keeps each.
constexpr std::pair<std::string_view, std::string_view> kSandboxScriptShims[] = {
    {"/usr/bin/base64", "base64"}, {"/usr/sbin/chown", "chown"}, {"/usr/sbin/mtree", "mtree"},
    {"/usr/bin/logger", "logger"}, {"/usr/bin/ditto", "ditto"},
};

constexpr std::string_view kSandboxToolFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin",
                                                    "/usr/libexec"};

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeExecutable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    fs::permissions(partial, fs::perms(0755));
    fs::rename(partial, path);
}

// The first lines of every shim: where the sandbox and the tool program are.
std::string shimHeader(const fs::path& root) {
    return "#!/bin/sh\nquellmark_sandbox=" + shellWord(root.string()) +
           "\nquellmark_sandbox_tool=" + shellWord(sandboxToolProgram()) + "\n";
}

// The variables a sanitized tool program needs to find its settings in a clean environment.
std::vector<std::string> sanitizerSettings() {
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            settings.push_back(std::string(name) + "=" + value);
        }
    }
    return settings;
}

std::atomic<int> sandboxRunCounter{0};

}  // namespace

RootSandbox::RootSandbox(const fs::path& root) {
    fs::create_directories(root);
    root_ = fs::canonical(root);

    for (std::string_view place : {"private/var/tmp", "private/tmp"}) {
        fs::create_directories(root_ / place);
        fs::permissions(root_ / place, fs::perms(01777));
    }
    for (std::string_view place :
         {"private/var/db", "private/var/log", "private/var/root", "Library/Application Support",
          "Library/LaunchDaemons", "Library/PrivilegedHelperTools", "Applications"}) {
        fs::create_directories(root_ / place);
    }
    for (std::string_view link : {"var", "tmp"}) {
        std::error_code ignored;
        fs::create_directory_symlink(fs::path("private") / link, root_ / link, ignored);
    }
    std::ofstream(root_ / "private/var/log/system.log", std::ios::app).flush();

    for (std::string_view tool : kSandboxPlainTools) {
        const fs::path place = rooted(tool);
        const fs::path host = fs::path("/usr/bin") / fs::path(tool).filename();
        std::error_code error;
        if (!fs::exists(host, error) || fs::exists(fs::symlink_status(place, error))) {
            continue;
        }
        fs::create_directories(place.parent_path());
        fs::create_symlink(host, place);
    }
    const std::string header = shimHeader(root_);
    for (const auto& [place, tool] : kSandboxProgramShims) {
        writeExecutable(rooted(place), header + "exec \"$quellmark_sandbox_tool\" " +
                                           std::string(tool) + " \"$@\"\n");
    }
    for (const auto& [place, name] : kSandboxScriptShims) {
        writeExecutable(rooted(place),
                        header + readWholeFile(fs::path(QUELLMARK_TEST_FAKES) / name));
    }

    mac_ = std::make_unique<FakeMacTools>(root_);
    hdiutil_ = std::make_unique<FakeTool>(rooted("/usr/bin"), "hdiutil");
    hdiutil_->whenGlob("detach *");
}

RootSandbox::~RootSandbox() = default;

fs::path RootSandbox::rooted(std::string_view macPath) const {
    std::string relative(macPath);
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(relative.begin());
    }
    return relative.empty() ? root_ : root_ / relative;
}

std::string RootSandbox::searchPath() const {
    std::string path;
    for (std::string_view folder : kSandboxToolFolders) {
        path += (path.empty() ? "" : ":") + rooted(folder).string();
    }
    return path;
}

std::vector<std::string> RootSandbox::logLines() const {
    std::ifstream in(rooted("/private/var/log/system.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

SandboxRun RootSandbox::run(std::string_view script,
                            const std::vector<std::string>& arguments) const {
    const std::string name = "run-" + std::to_string(++sandboxRunCounter);
    const fs::path scriptFile = scratch_.write(name + ".sh", script);
    const fs::path outFile = scratch_ / (name + ".out");
    const fs::path errFile = scratch_ / (name + ".err");

    std::vector<std::string> argv = {"/bin/sh", scriptFile.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = {"PATH=" + searchPath(),
                                    "HOME=" + rooted("/private/var/root").string(),
                                    "TMPDIR=" + rooted("/private/tmp").string(), "LC_ALL=C"};
    for (auto& setting : sanitizerSettings()) {
        env.push_back(std::move(setting));
    }
    std::vector<char*> argp;
    for (auto& a : argv) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::system_error(spawned, std::generic_category(), "cannot start /bin/sh");
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot wait for /bin/sh");
        }
    }
    SandboxRun result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = readWholeFile(outFile);
    result.err = readWholeFile(errFile);
    return result;
}

FakePkexec::FakePkexec(const RootSandbox& sandbox)
    : sandbox_(sandbox), tool_(sandbox.rooted("/usr/bin"), "pkexec") {
    grant();
}

FakePkexec& FakePkexec::grant() {
    std::string clean = "/usr/bin/env -i PATH=" + shellWord(sandbox_.searchPath()) +
                        " HOME=" + shellWord(sandbox_.rooted("/private/var/root").string()) +
                        " TMPDIR=" + shellWord(sandbox_.rooted("/private/tmp").string()) +
                        " USER=root LOGNAME=root SHELL=/bin/sh LC_ALL=C PKEXEC_UID=\"$(id -u)\"";
    for (const auto& setting : sanitizerSettings()) {
        clean += " " + shellWord(setting);
    }
    tool_.clearScenarios();
    tool_.whenGlob("*").runs(
        "if [ $# -ne 2 ] || [ \"$1\" != /bin/sh ] || [ ! -f \"$2\" ]; then\n"
        "    echo 'pkexec: expected /bin/sh and a script file' >&2\n"
        "    exit 127\n"
        "fi\n"
        "cd " +
        shellWord(sandbox_.root().string()) + " || exit 127\n" + clean +
        " /bin/sh \"$2\"\n"
        "exit $?\n");
    return *this;
}

FakePkexec& FakePkexec::dismiss() {
    tool_.clearScenarios();
    tool_.whenGlob("*")
        .err("Error executing command as another user: Request dismissed\n")
        .exitCode(126);
    return *this;
}

FakePkexec& FakePkexec::refuse() {
    tool_.clearScenarios();
    tool_.whenGlob("*")
        .err(
            "Error executing command as another user: Not authorized\n\nThis incident has "
            "been reported.\n")
        .exitCode(127);
    return *this;
}

}  // namespace quellmark::testing
