// Checks of the shared test harness itself, against real clients: libcurl for the server, real
// child processes for fake tools, and libplist for bundles.

#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quellmark::testing {
namespace {

using namespace std::chrono_literals;

// ---- a minimal libcurl client ------------------------------------------------------------------

struct Fetch {
    std::string method = "GET";
    std::vector<std::string> headers{};
    std::optional<std::string> body{};
    std::optional<std::string> caFile{};
    std::optional<std::string> connectTo{};
    bool follow = false;
    std::size_t abortAfterBytes = 0;  // > 0: the write callback fails once this much arrived
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string headers;
    std::string body;
};

Fetched fetch(const std::string& url, const Fetch& options = {}) {
    struct Sink {
        std::string* body;
        std::size_t abortAfter;
    };
    Fetched result;
    Sink sink{&result.body, options.abortAfterBytes};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    if (options.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    if (options.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.body->size()));
    }
    curl_slist* headers = nullptr;
    for (const auto& h : options.headers) {
        headers = curl_slist_append(headers, h.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_slist* connectTo = nullptr;
    if (options.connectTo) {
        connectTo = curl_slist_append(connectTo, options.connectTo->c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    }
    if (options.caFile) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
            auto* s = static_cast<Sink*>(user);
            s->body->append(data, size * count);
            if (s->abortAfter > 0 && s->body->size() >= s->abortAfter) {
                return 0;
            }
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(
        curl, CURLOPT_HEADERFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    return result;
}

/// Whether the process ignores SIGTERM, by the "SigIgn" mask in /proc/<pid>/status.
bool ignoresSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            const auto mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (SIGTERM - 1)) & 1U;
        }
    }
    return false;
}

// ---- the server --------------------------------------------------------------------------------

TEST(TestHttpServer, AnswersScriptsAndRecordsWhatItSaw) {
    TestHttpServer server;
    server.get("/feed.xml")
        .header("Content-Type", "application/rss+xml")
        .header("ETag", "\"v1\"")
        .body("<rss/>")
        .expectCalled();
    server.post("/api/report?kind=crash").status(201).body("ok").times(1);
    server.on("PUT", "/late")
        .handler([](const RecordedRequest& request, HttpReply& reply) {
            reply.status = 202;
            reply.body = "saw " + request.body + " " + request.header("x-token").value_or("-");
        })
        .expectCalled();

    auto feed = fetch(server.url("/feed.xml?lang=de"), {.headers = {"Accept-Encoding: gzip"}});
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.body, "<rss/>");  // never compressed, even when the client offers
    EXPECT_NE(feed.headers.find("Content-Type: application/rss+xml"), std::string::npos);
    EXPECT_NE(feed.headers.find("ETag: \"v1\""), std::string::npos);

    auto head = fetch(server.url("/feed.xml"), {.method = "HEAD"});
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.headers.find("Content-Length: 6"), std::string::npos);
    EXPECT_EQ(head.body, "");

    auto report = fetch(server.url("/api/report?kind=crash"),
                        {.method = "POST", .headers = {"Content-Type: text/plain"}, .body = "a=b"});
    EXPECT_EQ(report.status, 201);
    auto custom = fetch(server.url("/late"),
                        {.method = "PUT", .headers = {"X-Token: abc"}, .body = "payload"});
    EXPECT_EQ(custom.status, 202);
    EXPECT_EQ(custom.body, "saw payload abc");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].line(), "GET /feed.xml?lang=de");
    EXPECT_EQ(requests[0].header("accept-encoding"), "gzip");
    EXPECT_EQ(requests[1].method, "HEAD");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].path, "/api/report");
    EXPECT_EQ(requests[2].query, "kind=crash");
    EXPECT_EQ(requests[2].body, "a=b");
    EXPECT_EQ(requests[2].header("Content-Type"), "text/plain");
    EXPECT_EQ(server.requestsTo("GET", "/feed.xml").size(), 1u);
    EXPECT_TRUE(server.failures().empty());
}

TEST(TestHttpServer, ServesHttpsForRealHostNamesThroughTheTestAuthority) {
    const auto& authority = TestCertificateAuthority::shared();
    TestHttpServer server(authority);
    server.get("/repos/o/r/releases").body("[]");
    ASSERT_TRUE(server.isHttps());
    EXPECT_EQ(server.baseUrl(), "https://127.0.0.1:" + std::to_string(server.port()));

    const std::string url = "https://api.github.com/repos/o/r/releases";
    auto trusted = fetch(url, {.caFile = authority.caFile().string(),
                               .connectTo = connectToFor("api.github.com", server)});
    EXPECT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body, "[]");
    EXPECT_EQ(server.requests().at(0).header("Host"), "api.github.com");

    // Verification really happens: the system store does not know the test CA, and a name the
    // certificate does not carry is refused.
    auto untrusted = fetch(url, {.connectTo = connectToFor("api.github.com", server)});
    EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION);
    auto wrongName = fetch(
        "https://other.test/repos/o/r/releases",
        {.caFile = authority.caFile().string(), .connectTo = connectToFor("other.test", server)});
    EXPECT_EQ(wrongName.code, CURLE_PEER_FAILED_VERIFICATION);

    // An authority for other names chains to the same CA.
    TestCertificateAuthority custom({"downloads.test"});
    EXPECT_EQ(custom.caFile(), authority.caFile());
    TestHttpServer customServer(custom);
    customServer.get("/a.zip").body("zip");
    auto download = fetch("https://downloads.test/a.zip",
                          {.caFile = custom.caFile().string(),
                           .connectTo = connectToFor("downloads.test", customServer)});
    EXPECT_EQ(download.code, CURLE_OK) << curl_easy_strerror(download.code);
    EXPECT_EQ(download.body, "zip");
}

TEST(TestHttpServer, HonoursByteRangesOnlyWhereScripted) {
    TestHttpServer server;
    server.get("/file").body("0123456789").ranges();
    server.get("/plain").body("0123456789");

    struct Case {
        const char* range;
        long status;
        const char* body;
        const char* contentRange;
    };
    const Case cases[] = {
        {nullptr, 200, "0123456789", nullptr},
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=0-1,4-5", 200, "0123456789", nullptr},  // several ranges: whole body
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? c.range : "no range");
        Fetch options;
        if (c.range) {
            options.headers.push_back(std::string("Range: ") + c.range);
        }
        auto got = fetch(server.url("/file"), options);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.body, c.body);
        EXPECT_NE(got.headers.find("Accept-Ranges: bytes"), std::string::npos);
        if (c.contentRange) {
            EXPECT_NE(got.headers.find(std::string("Content-Range: ") + c.contentRange),
                      std::string::npos)
                << got.headers;
        } else {
            EXPECT_EQ(got.headers.find("Content-Range"), std::string::npos);
        }
    }

    auto ignored = fetch(server.url("/plain"), {.headers = {"Range: bytes=2-5"}});
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body, "0123456789");
}

TEST(TestHttpServer, RedirectsAndSequencesThroughAHandler) {
    TestHttpServer server;
    server.get("/old").redirect("/new", 301);
    int attempts = 0;
    server.get("/new").handler([&](const RecordedRequest&, HttpReply& reply) {
        if (++attempts == 1) {
            reply.status = 503;
            reply.setHeader("Retry-After", "1");
        } else {
            reply.body = "moved here";
        }
    });

    auto first = fetch(server.url("/old"), {.follow = true});
    EXPECT_EQ(first.status, 503);
    auto second = fetch(server.url("/old"), {.follow = true});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "moved here");
    auto unfollowed = fetch(server.url("/old"));
    EXPECT_EQ(unfollowed.status, 301);
    EXPECT_NE(unfollowed.headers.find("Location: /new"), std::string::npos);

    std::vector<std::string> lines;
    for (const auto& r : server.requests()) {
        lines.push_back(r.line());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /old", "GET /new", "GET /old", "GET /new",
                                               "GET /old"}));
}

TEST(TestHttpServer, ReportsUnexpectedRequestsAndUnmetExpectations) {
    {
        TestHttpServer server(Strictness::record);
        server.get("/wanted").expectCalled();
        server.get("/twice").times(2);
        server.get("/exact?page=2").body("p2");

        EXPECT_EQ(fetch(server.url("/twice")).status, 200);
        EXPECT_EQ(fetch(server.url("/nope?x=1")).status, 599);
        EXPECT_EQ(fetch(server.url("/exact?page=3")).status, 599);  // query scripted exactly
        EXPECT_EQ(fetch(server.url("/exact?page=2")).body, "p2");
        EXPECT_EQ(fetch(server.url("/wanted"), {.method = "DELETE"}).status, 599);

        auto failures = server.failures();
        ASSERT_EQ(failures.size(), 5u) << ::testing::PrintToString(failures);
        EXPECT_EQ(failures[0], "unexpected request GET /nope?x=1 (no script)");
        EXPECT_EQ(failures[1], "unexpected request GET /exact?page=3 (no script)");
        EXPECT_EQ(failures[2], "unexpected request DELETE /wanted (no script)");
        EXPECT_EQ(failures[3], "GET /wanted was expected but never requested");
        EXPECT_EQ(failures[4], "GET /twice was expected 2 time(s) but requested 1 time(s)");
        EXPECT_EQ(server.requests().size(), 5u);  // unexpected ones are recorded too
    }

    // In the default mode the same findings fail the running test at teardown.
    EXPECT_NONFATAL_FAILURE(
        {
            TestHttpServer server;
            fetch(server.url("/nope"));
        },
        "unexpected request GET /nope (no script)");
    EXPECT_NONFATAL_FAILURE(
        {
            TestHttpServer server;
            server.get("/wanted").expectCalled();
        },
        "GET /wanted was expected but never requested");
}

TEST(TestHttpServer, AnswersFromConstructionAndStopsEvenBeforeItsLoopBegan) {
    // Stopped before its accept loop had a chance to begin, a server must still end (the
    // library's own stop does nothing then, and the join would wait for ever).
    for (int i = 0; i < 20; ++i) {
        TestHttpServer server;
        server.stop();
    }
    // Bound before the constructor returns: a request sent at once is answered.
    TestHttpServer server;
    server.get("/").body("at once");
    const auto answer = fetch(server.url("/"));
    EXPECT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.body, "at once");
}

TEST(TestHttpServer, StoppingEndsDelaysAndSlowBodiesAtOnce) {
    TestHttpServer server;
    std::string body(100, 'x');
    server.get("/slow").body(body).chunkedSlowBody(10, 20ms);
    server.get("/stalled").body(body).chunkedSlowBody(10, 600s);
    server.get("/delayed").delay(600s).body("late");

    auto whole = fetch(server.url("/slow"));
    EXPECT_EQ(whole.body, body);
    EXPECT_NE(whole.headers.find("Transfer-Encoding: chunked"), std::string::npos);

    // A client that gives up mid-transfer gets the first piece at once.
    auto cancelled = fetch(server.url("/stalled"), {.abortAfterBytes = 1});
    EXPECT_EQ(cancelled.code, CURLE_WRITE_ERROR);
    EXPECT_EQ(cancelled.body, std::string(10, 'x'));

    std::optional<Fetched> delayed;
    std::thread client([&] { delayed = fetch(server.url("/delayed")); });
    EXPECT_TRUE(server.waitForRequest("GET", "/delayed"));

    auto started = std::chrono::steady_clock::now();
    server.stop();
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // not the scripted 600 s
    ASSERT_TRUE(delayed.has_value());
    EXPECT_NE(delayed->body, "late");
}

// ---- fake tools --------------------------------------------------------------------------------

struct Run {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct Child {
    pid_t pid = -1;
    int outFd = -1;
};

Child spawn(const std::filesystem::path& tool, const std::vector<std::string>& args,
            const std::filesystem::path& errFile) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{tool.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

std::string readToEnd(int fd) {
    std::string data;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

int waitFor(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

Run run(const FakeTool& tool, const std::vector<std::string>& args, const TempDir& dir) {
    auto errFile = dir / "stderr.txt";
    Child child = spawn(tool.path(), args, errFile);
    EXPECT_GT(child.pid, 0);
    Run result;
    result.out = readToEnd(child.outFd);
    result.status = waitFor(child.pid);
    result.err = dir.read("stderr.txt");
    return result;
}

TEST(FakeTool, RecordsEveryArgumentExactlyAndAnswersAsScripted) {
    TempDir dir;
    FakeTool tool(dir / "bin", "codesign");
    tool.out("line one\nbinary\x01\xff").err("warning: it's \"fine\"\n").exitCode(3);

    const std::vector<std::string> tricky{"--verify",  "two words", "",      "it's \"quoted\"",
                                          "new\nline", "$HOME *",   "Zürich"};
    auto first = run(tool, tricky, dir);
    EXPECT_EQ(first.status, 3);
    EXPECT_EQ(first.out, "line one\nbinary\x01\xff");
    EXPECT_EQ(first.err, "warning: it's \"fine\"\n");
    auto second = run(tool, {}, dir);
    EXPECT_EQ(second.status, 3);

    EXPECT_EQ(tool.calls(), (std::vector<std::vector<std::string>>{tricky, {}}));
    tool.clearCalls();
    EXPECT_TRUE(tool.calls().empty());
}

TEST(FakeTool, ScenariosAnswerByPatternAndRejectTheRest) {
    TempDir dir;
    FakeTool tool(dir.path(), "brew");
    tool.whenArgs({"info", "--json=v2", "--installed"}).out("{\"formulae\":[]}");
    tool.whenGlob("upgrade --cask *").err("Error: no such cask\n").exitCode(1);
    tool.whenGlob("upgrade *").out("upgraded\n");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string errContains;
    };
    const Case cases[] = {
        {{"info", "--json=v2", "--installed"}, 0, "{\"formulae\":[]}", ""},
        {{"info", "--json=v2"}, 97, "", "no scenario matches: info --json=v2"},
        {{"upgrade", "--cask", "a b"}, 1, "", "no such cask"},  // the first match wins
        {{"upgrade", "wget"}, 0, "upgraded\n", ""},
        {{"doctor"}, 97, "", "fake brew: no scenario matches: doctor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        auto result = run(tool, c.args, dir);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errContains), std::string::npos) << result.err;
    }
    EXPECT_EQ(tool.calls().size(), std::size(cases));
}

TEST(FakeTool, HangingToolsEndOnSigtermUnlessTheyIgnoreIt) {
    TempDir dir;
    // Each tells through a pipe that it runs, once its signal handling is in place.
    const ToolSignal politeRuns(dir / "polite.runs");
    const ToolSignal stubbornRuns(dir / "stubborn.runs");
    FakeTool polite(dir.path(), "polite");
    polite.whenGlob("*")
        .out("started\n")
        .runs("echo up > " + shellWord(politeRuns.path().string()))
        .hang();
    FakeTool stubborn(dir.path(), "stubborn");
    stubborn.ignoreSigterm()
        .whenGlob("*")
        .runs("echo up > " + shellWord(stubbornRuns.path().string()))
        .hang();

    Child a = spawn(polite.path(), {"x"}, dir / "a.err");
    ASSERT_GT(a.pid, 0);
    EXPECT_EQ(politeRuns.wait(), "up");
    ::kill(a.pid, SIGTERM);
    // The output pipe closes with the tool: nothing it started keeps it open.
    EXPECT_EQ(readToEnd(a.outFd), "started\n");
    EXPECT_EQ(waitFor(a.pid), 143);

    Child b = spawn(stubborn.path(), {}, dir / "b.err");
    ASSERT_GT(b.pid, 0);
    EXPECT_EQ(stubbornRuns.wait(), "up");
    // An ignored signal is dropped when sent, so the kernel's own record shows the tool survives
    // SIGTERM without waiting to see whether it dies.
    EXPECT_TRUE(ignoresSigterm(b.pid));
    ::kill(b.pid, SIGTERM);
    int raw = 0;
    EXPECT_EQ(::waitpid(b.pid, &raw, WNOHANG), 0) << "the tool should still run";
    ::kill(b.pid, SIGKILL);
    EXPECT_EQ(readToEnd(b.outFd), "");
    EXPECT_EQ(waitFor(b.pid), 128 + SIGKILL);
}

// ---- bundles and property lists ----------------------------------------------------------------

TEST(BundleBuilder, WritesBundlesWhosePropertyListsReadBack) {
    using namespace std::chrono;
    const auto date = sys_days{2024y / May / 1} + 12h;
    const PlistValue::Dict info{
        {"CFBundleIdentifier", "com.example.Editor"},
        {"CFBundleShortVersionString", "2.1"},
        {"CFBundleExecutable", "EditorBin"},
        {"LSMinimumSystemVersion", "11.0"},
        {"Build", 1234},
        {"Offset", -5},
        {"Scale", 1.5},
        {"LSUIElement", true},
        {"Released", PlistValue::Date(date)},
        {"Blob", PlistValue::Data{std::string("\0\x01\xfe", 3)}},
        {"Languages", PlistValue::Array{"en", "de", 3}},
        {"Feeds", PlistValue::Dict{{"main", "https://example.com/feed.xml"}, {"beta", false}}},
    };

    for (auto format : {PlistFormat::xml, PlistFormat::binary}) {
        SCOPED_TRACE(format == PlistFormat::xml ? "xml" : "binary");
        TempDir dir;
        auto bundle =
            BundleBuilder("Editor")
                .info(info)
                .format(format)
                .executableBytes("\xcf\xfa\xed\xfe")
                .receipt("receipt-bytes")
                .file("Contents/Resources/AppIcon.icns", "icon")
                .nested("Contents/Library/LoginItems",
                        BundleBuilder("Helper").set("CFBundleIdentifier", "com.example.Helper"))
                .build(dir / "Applications");

        EXPECT_EQ(bundle, dir / "Applications/Editor.app");
        const std::string raw = dir.read("Applications/Editor.app/Contents/Info.plist");
        if (format == PlistFormat::binary) {
            EXPECT_EQ(raw.substr(0, 8), "bplist00");
        } else {
            // Checked as text too, so an epoch slip cannot hide in a symmetric round trip.
            EXPECT_NE(raw.find("<date>2024-05-01T12:00:00Z</date>"), std::string::npos) << raw;
            EXPECT_NE(raw.find("<key>LSUIElement</key>"), std::string::npos);
        }
        EXPECT_EQ(readPlistFile(bundle / "Contents/Info.plist"), PlistValue(info));

        auto executable = bundle / "Contents/MacOS/EditorBin";
        EXPECT_EQ(dir.read("Applications/Editor.app/Contents/MacOS/EditorBin"), "\xcf\xfa\xed\xfe");
        EXPECT_EQ(::access(executable.c_str(), X_OK), 0);
        EXPECT_EQ(dir.read("Applications/Editor.app/Contents/_MASReceipt/receipt"),
                  "receipt-bytes");
        EXPECT_EQ(dir.read("Applications/Editor.app/Contents/Resources/AppIcon.icns"), "icon");
        auto helper = bundle / "Contents/Library/LoginItems/Helper.app";
        EXPECT_EQ(readPlistFile(helper / "Contents/Info.plist")["CFBundleIdentifier"],
                  PlistValue("com.example.Helper"));
        EXPECT_TRUE(std::filesystem::exists(helper / "Contents/MacOS/Helper"));

        // Standalone files, e.g. another program's preferences.
        auto prefs = dir / "Library/Preferences/com.example.Editor.plist";
        writePlistFile(prefs, PlistValue::Dict{{"AutomaticChecks", false}}, format);
        EXPECT_EQ(readPlistFile(prefs)["AutomaticChecks"], PlistValue(false));
    }
}

}  // namespace
}  // namespace quellmark::testing
