// The resumable download over loopback HTTPS: resuming with a validator, starting over, giving up,
// refusing, holding while the run is paused, and never taking a cut body for a whole one. The
// back-off is recorded (or slept on the manual clock), never waited for.

#include "DownloadLoopback.hpp"

#include "QuellmarkCore/downloads/ResumableDownload.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <atomic>
#include <future>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;

constexpr const char* kAddress = "https://example.com/Editor.zip";
constexpr const char* kTag = "\"v2-strong\"";
constexpr const char* kModified = "Tue, 01 Dec 2026 10:00:00 GMT";

struct ResumableDownloadTest : testing::DownloadLoopback {
    std::filesystem::path file = dir / "download-1";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::mutex reportsMutex;
    std::vector<TransferProgress> reports;
    std::shared_ptr<ProgressReporter> progress = ProgressReporter::make(
        [this](const TransferProgress& sample) {
            std::lock_guard lock(reportsMutex);
            reports.push_back(sample);
        },
        std::nullopt, clock);
    std::vector<int> backOffs;  // the attempts after which the run backed off

    ResumableDownload download(std::shared_ptr<RunPause> hold = nullptr) {
        return ResumableDownload(
            transport, [this](int attempt, std::stop_token) { backOffs.push_back(attempt); },
            progress, std::move(hold));
    }

    ResumableDownload::Outcome run(std::string_view address = kAddress,
                                   std::optional<DownloadError> insecureVariant = std::nullopt) {
        return download().run(downloadRequest(address), file, insecureVariant, {});
    }

    std::vector<RecordedRequest> attempts() const { return server.requestsTo("GET", "/Editor.zip"); }

    // The kind of URLError the run ends with; fails when it ends otherwise.
    std::optional<URLErrorKind> failureOfRun(std::string_view address = kAddress) {
        try {
            run(address);
            ADD_FAILURE() << "the run completed";
        } catch (const URLError& error) {
            return error.kind();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "unexpected error: " << error.what();
        }
        return std::nullopt;
    }

    int startedOver() {
        std::lock_guard lock(reportsMutex);
        return reports.empty() ? 0 : reports.back().startedOver;
    }
};

TEST_F(ResumableDownloadTest, ADroppedConnectionResumesFromTheBytesOnDiskGuardedByTheValidator) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> ifRange;  // nullopt: the next attempt starts from 0
    };
    const Case cases[] = {
        {"strong tag", {{"ETag", kTag}}, kTag},
        {"weak tag and date", {{"ETag", "W/\"v2\""}, {"Last-Modified", kModified}}, kModified},
        {"date only", {{"Last-Modified", kModified}}, kModified},
        {"no validator", {}, std::nullopt},
        {"ranges refused", {{"ETag", kTag}, {"Accept-Ranges", "none"}}, std::nullopt},
    };
    const std::string body = patterned(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        auto& route = server.get("/Editor.zip").body(body).handler(
            [&calls](const RecordedRequest&, HttpReply& reply) {
                if (++calls == 1) {
                    reply.dropAfterBytes = 400;  // 40 % arrives, then the line drops
                }
            });
        for (const auto& [name, value] : c.headers) {
            route.header(name, value);
        }
        if (c.ifRange) {
            route.ranges();
        }
        const auto before = attempts().size();
        backOffs.clear();

        const auto outcome = run();

        EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::completed);
        EXPECT_EQ(fileText(file), body);
        EXPECT_EQ(backOffs, std::vector<int>{1});
        const auto sent = attempts();
        ASSERT_EQ(sent.size(), before + 2);
        const auto& second = sent.back();
        EXPECT_EQ(second.header("Accept-Encoding"), "identity");
        EXPECT_EQ(sent[before].header("Accept-Encoding"), "identity");
        EXPECT_FALSE(sent[before].header("Range"));
        if (c.ifRange) {
            EXPECT_EQ(second.header("Range"), "bytes=400-");
            EXPECT_EQ(second.header("If-Range"), c.ifRange);
            EXPECT_TRUE(outcome.joined);
            EXPECT_EQ(outcome.head.status, 200) << "the head is the answer that began the body";
        } else {
            EXPECT_FALSE(second.header("Range"));
            EXPECT_FALSE(outcome.joined);
        }
        EXPECT_FALSE(outcome.lengthUnknown);
    }
}

TEST_F(ResumableDownloadTest, AFileThatChangedBetweenAttemptsStartsOverFromZero) {
    const std::string oldBody = patterned(1000);
    const std::string newBody(1200, 'n');
    int calls = 0;
    server.get("/Editor.zip").ranges().handler([&](const RecordedRequest&, HttpReply& reply) {
        if (++calls == 1) {
            reply.body = oldBody;
            reply.setHeader("ETag", kTag);
            reply.dropAfterBytes = 500;
        } else {
            reply.body = newBody;  // If-Range no longer matches: the whole new file
            reply.setHeader("ETag", "\"v3\"");
        }
    });
    const auto outcome = run();
    EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::completed);
    EXPECT_FALSE(outcome.joined);
    EXPECT_EQ(outcome.head.headers.value("ETag"), "\"v3\"");
    EXPECT_EQ(fileText(file), newBody);
    EXPECT_EQ(startedOver(), 1);
}

TEST_F(ResumableDownloadTest, A416StartsOverAtOnceAndOnTheFifthAttemptEndsTheRun) {
    // 1: 200 cut at 100; 2: 206 cut 100 further; 3: 416; 4: 200 cut at 300; 5: 416.
    const std::string body = patterned(1000);
    int calls = 0;
    server.get("/Editor.zip").handler([&](const RecordedRequest& request, HttpReply& reply) {
        ++calls;
        reply.setHeader("ETag", kTag);
        if (calls == 3 || calls == 5) {
            reply.status = 416;
            reply.setHeader("Content-Range", "bytes */1000");
            return;
        }
        if (calls == 2) {
            EXPECT_EQ(request.header("Range"), "bytes=100-");
            reply.status = 206;
            reply.setHeader("Content-Range", "bytes 100-999/1000");
            reply.body = body.substr(100);
            reply.dropAfterBytes = 100;
            return;
        }
        EXPECT_FALSE(request.header("Range")) << "attempt " << calls;
        reply.body = body;
        reply.dropAfterBytes = calls == 1 ? 100 : 300;
    });
    EXPECT_EQ(failureOfRun(), URLErrorKind::networkConnectionLost);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2, 4})) << "a start-over waits for nothing";
}

TEST_F(ResumableDownloadTest, AnAnswerThatIsNotTheFileRefusesAndRemovesTheFile) {
    for (const int status : {404, 410, 500}) {
        server.get("/Editor.zip").status(status).body("<html>gone</html>");
        const auto outcome = run();
        EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::refused) << status;
        EXPECT_EQ(outcome.head.status, status);
        EXPECT_FALSE(std::filesystem::exists(file)) << status;
    }
    // The same during a resume.
    int calls = 0;
    server.get("/Editor.zip").body(patterned(1000)).header("ETag", kTag).ranges().handler(
        [&calls](const RecordedRequest&, HttpReply& reply) {
            if (++calls == 1) {
                reply.dropAfterBytes = 600;
            } else {
                reply.status = 404;
            }
        });
    backOffs.clear();
    const auto outcome = run();
    EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::refused);
    EXPECT_EQ(outcome.head.status, 404);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ResumableDownloadTest, AServerThatNeverGetsFurtherFailsAfterThreeStalls) {
    // No validator: every attempt starts from 0 and gets the same 100 bytes.
    server.get("/Editor.zip").body(patterned(1000)).dropAfter(100);
    EXPECT_EQ(failureOfRun(), URLErrorKind::networkConnectionLost);
    EXPECT_EQ(attempts().size(), 4u) << "one attempt with progress, then three without";
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2, 3}));
}

TEST_F(ResumableDownloadTest, AServerThatGainsBytesEveryTimeFailsOnlyAfterFiveAttempts) {
    server.get("/Editor.zip").body(patterned(1000)).header("ETag", kTag).ranges().dropAfter(100);
    EXPECT_EQ(failureOfRun(), URLErrorKind::networkConnectionLost);
    EXPECT_EQ(attempts().size(), 5u);
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(fileText(file), patterned(500)) << "the bytes of every attempt were kept";
}

TEST_F(ResumableDownloadTest, AnAnswerThatFailsBeforeItsFirstByteIsNotRetried) {
    server.get("/Editor.zip").body(patterned(1000)).dropAfter(0).times(3);
    // Answered and served, then nothing: three stalls.
    EXPECT_EQ(failureOfRun(), URLErrorKind::networkConnectionLost);
    EXPECT_EQ(backOffs, (std::vector<int>{1, 2}));
}

TEST_F(ResumableDownloadTest, AnUnknownHostIsTriedTwiceAndAnInsecureVariantNotAtAll) {
    EXPECT_EQ(failureOfRun("https://nothing-here.invalid/Editor.zip"), URLErrorKind::cannotFindHost);
    EXPECT_EQ(backOffs, std::vector<int>{1});

    backOffs.clear();
    const auto variant = DownloadError::insecureTransport("nothing-here.invalid", true);
    try {
        run("https://nothing-here.invalid/Editor.zip", variant);
        FAIL() << "the run completed";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error, variant);
    }
    EXPECT_TRUE(backOffs.empty());
}

TEST_F(ResumableDownloadTest, ARefusedConnectionIsTriedTwice) {
    const std::string address = server.url("/Editor.zip");
    server.stop();
    try {
        run(address);
        FAIL() << "the run completed";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::cannotConnectToHost);
    }
    EXPECT_EQ(backOffs, std::vector<int>{1});
}

TEST_F(ResumableDownloadTest, ABodyWithoutAKnownLengthCompletesOnlyWhenItsTransferDid) {
    const std::string body = patterned(50 * 1024);
    server.get("/whole.zip").body(body).header("ETag", kTag);
    server.get("/closed.zip").body(body).withoutLength();
    int calls = 0;
    server.get("/chunked.zip").body(body).chunkedSlowBody(4096, 0ms).handler(
        [&calls](const RecordedRequest&, HttpReply& reply) {
            if (++calls == 1) {
                reply.dropAfterBytes = 8192;  // cut before the last chunk
            }
        });
    struct Case {
        const char* path;
        bool lengthUnknown;
        int attempts;
    };
    for (const Case c : {Case{"/whole.zip", false, 1}, Case{"/closed.zip", true, 1},
                         Case{"/chunked.zip", true, 2}}) {
        const auto outcome = run(std::string("https://example.com") + c.path);
        EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::completed) << c.path;
        EXPECT_EQ(outcome.lengthUnknown, c.lengthUnknown) << c.path;
        EXPECT_EQ(fileText(file), body) << c.path;
        EXPECT_EQ(static_cast<int>(server.requestsTo("GET", c.path).size()), c.attempts) << c.path;
    }
}

TEST_F(ResumableDownloadTest, APauseHoldsTheTransferAndResumesFromTheBytesOnDisk) {
    const std::string body = patterned(16 * 1024);
    server.get("/Editor.zip").body(body).header("ETag", kTag).ranges().chunkedSlowBody(1024, 5ms);
    auto hold = std::make_shared<RunPause>();
    // The person pauses as soon as the first bytes are on disk, mid-body by construction.
    std::atomic<bool> paused = false;
    progress = ProgressReporter::make(
        [&](const TransferProgress& sample) {
            if (sample.received > 0 && !paused.exchange(true)) {
                EXPECT_TRUE(hold->pause());
            }
        },
        std::nullopt, clock);

    auto running = std::async(std::launch::async, [&] {
        return download(hold).run(downloadRequest(kAddress), file, std::nullopt, {});
    });
    ASSERT_TRUE(hold->waitForWaiters(1));
    EXPECT_EQ(progress->beat(), std::nullopt) << "the heartbeat speaks during the pause";
    const auto kept = std::filesystem::file_size(file);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, body.size());
    EXPECT_EQ(attempts().size(), 1u) << "an attempt started while paused";
    EXPECT_TRUE(hold->resume());

    const auto outcome = running.get();
    EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::completed);
    EXPECT_TRUE(outcome.joined);
    EXPECT_EQ(fileText(file), body);
    EXPECT_TRUE(backOffs.empty()) << "the interrupted attempt counted as a failure";
    const auto sent = attempts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(sent[1].header("If-Range"), kTag);
    EXPECT_EQ(hold->interruptibleCount(), 0u);
}

TEST_F(ResumableDownloadTest, ARunStartedWhilePausedWaitsBeforeItsFirstRequest) {
    server.get("/Editor.zip").body("payload").expectCalled();
    auto hold = std::make_shared<RunPause>();
    hold->pause();
    auto running = std::async(std::launch::async, [&] {
        return download(hold).run(downloadRequest(kAddress), file, std::nullopt, {});
    });
    ASSERT_TRUE(hold->waitForWaiters(1));
    EXPECT_TRUE(attempts().empty());
    hold->resume();
    EXPECT_EQ(running.get().kind, ResumableDownload::Outcome::Kind::completed);
    EXPECT_EQ(fileText(file), "payload");
}

TEST_F(ResumableDownloadTest, CancellingEndsAnyWaitAtOnce) {
    // While paused.
    auto hold = std::make_shared<RunPause>();
    hold->pause();
    std::stop_source stopWhilePaused;
    auto paused = std::async(std::launch::async, [&] {
        download(hold).run(downloadRequest(kAddress), file, std::nullopt,
                           stopWhilePaused.get_token());
    });
    ASSERT_TRUE(hold->waitForWaiters(1));
    stopWhilePaused.request_stop();
    EXPECT_THROW(paused.get(), CancelledError);
    EXPECT_TRUE(hold->isPaused()) << "a cancelled waiter ends the pause for nobody else";

    // During the back-off, slept on the manual clock.
    server.get("/Editor.zip").body(patterned(1000)).dropAfter(100);
    ResumableDownload sleeping(
        transport,
        [this](int attempt, std::stop_token stop) {
            if (!clock->sleepFor(std::chrono::seconds(1) * attempt, stop)) {
                throw CancelledError();
            }
        },
        progress, nullptr);
    std::stop_source stopDuringBackOff;
    auto backingOff = std::async(std::launch::async, [&] {
        sleeping.run(downloadRequest(kAddress), file, std::nullopt, stopDuringBackOff.get_token());
    });
    ASSERT_TRUE(clock->waitForSleepers(1));
    stopDuringBackOff.request_stop();
    EXPECT_THROW(backingOff.get(), CancelledError);
    EXPECT_EQ(attempts().size(), 1u);
}

TEST_F(ResumableDownloadTest, AFileThatCannotBeMadeEndsTheRunBeforeAnyRequest) {
    dir.write("not-a-folder", "x");
    EXPECT_THROW(download().run(downloadRequest(kAddress), dir / "not-a-folder/download-1",
                                std::nullopt, {}),
                 std::filesystem::filesystem_error);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quellmark
