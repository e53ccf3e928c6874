#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/ServerAnswer.hpp"

#include <fstream>

namespace quellmark {
namespace {

using resumable_download::Answer;

HTTPResponseHead answerWith(long status, HTTPHeaders headers) {
    HTTPResponseHead head;
    head.status = status;
    head.headers = std::move(headers);
    return head;
}

TEST(ContentRangeTests, OnlyWellFormedRangesInsideTheirTotalParse) {
    struct Case {
        std::optional<std::string> header;
        std::optional<ContentRange> range;
    };
    const Case cases[] = {
        {"bytes 100-199/1000", ContentRange{100, 199, 1000}},
        {" \tBytes 0-0/* ", ContentRange{0, 0, std::nullopt}},
        {"bytes 100-199 / 1000", ContentRange{100, 199, 1000}},
        {std::nullopt, std::nullopt},
        {"bytes 100-199/150", std::nullopt},
        {"bytes 100-199/199", std::nullopt},
        {"bytes=100-199/1000", std::nullopt},
        {"bytes 100-/1000", std::nullopt},
        {"bytes 100 - 199/1000", std::nullopt},
        {"bytes 200-100/1000", std::nullopt},
        {"bytes -5-10/1000", std::nullopt},
        {"bytes 100-199", std::nullopt},
        {"bytes 100-199/abc", std::nullopt},
        {"bytes 0-1/99999999999999999999", std::nullopt},
        {"bytes 0-99999999999999999999/*", std::nullopt},
        {"bytes 0-9223372036854775806/9223372036854775807",
         ContentRange{0, 9223372036854775806, 9223372036854775807}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentRange::parse(c.header), c.range) << c.header.value_or("(none)");
    }
}

TEST(ServerAnswerTests, ClassifiesTheFirstAnswerAgainstThePartialFile) {
    struct Case {
        const char* name;
        long status;
        std::optional<std::string> range;
        std::int64_t offset;
        std::optional<std::int64_t> knownTotal;
        Answer expected;
    };
    const Case cases[] = {
        {"206 from 0", 206, "bytes 0-499/1000", 0, std::nullopt, Answer::continues(1000)},
        {"206 elsewhere than asked", 206, "bytes 0-499/1000", 600, 1000, Answer::startOver()},
        {"206 unparsable from 0", 206, "bytes 0-499", 0, std::nullopt, Answer::notTheFile()},
        {"206 without range on resume", 206, std::nullopt, 600, 1000, Answer::startOver()},
        {"206 other total", 206, "bytes 600-999/2000", 600, 1000, Answer::startOver()},
        {"206 star total", 206, "bytes 600-999/*", 600, 1000, Answer::continues(std::nullopt)},
        {"206 same total", 206, "bytes 600-999/1000", 600, 1000, Answer::continues(1000)},
        {"206 total not known", 206, "bytes 600-999/2000", 600, std::nullopt,
         Answer::continues(2000)},
        {"200 to a range request", 200, std::nullopt, 600, 1000, Answer::whole()},
        {"204", 204, std::nullopt, 0, std::nullopt, Answer::whole()},
        {"416 on resume", 416, std::nullopt, 600, 1000, Answer::startOver()},
        {"416 from 0", 416, std::nullopt, 0, std::nullopt, Answer::notTheFile()},
        {"404", 404, std::nullopt, 600, 1000, Answer::notTheFile()},
        {"304", 304, std::nullopt, 0, std::nullopt, Answer::notTheFile()},
        {"500", 500, std::nullopt, 0, std::nullopt, Answer::notTheFile()},
        {"not HTTP", 0, std::nullopt, 600, 1000, Answer::whole()},
    };
    for (const auto& c : cases) {
        HTTPHeaders headers;
        if (c.range) {
            headers.add("Content-Range", *c.range);
        }
        EXPECT_EQ(resumable_download::answer(answerWith(c.status, headers), c.offset, c.knownTotal),
                  c.expected)
            << c.name;
    }
}

TEST(ServerAnswerTests, ValidatorPrefersAStrongTagOverTheDate) {
    struct Case {
        HTTPHeaders headers;
        std::optional<std::string> validator;
    };
    const Case cases[] = {
        {{{"ETag", " \"abc\" "}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}}, "\"abc\""},
        {{{"ETag", "W/\"abc\""}, {"Last-Modified", " Tue, 01 Dec 2026 10:00:00 GMT\t"}},
         "Tue, 01 Dec 2026 10:00:00 GMT"},
        {{{"ETag", "  "}, {"Last-Modified", "  "}}, std::nullopt},
        {{{"etag", "W/\"abc\""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resumable_download::validator(answerWith(200, c.headers)), c.validator);
    }
}

TEST(ServerAnswerTests, HeldRecordsTotalAndWhetherALaterRangeRequestMayResume) {
    struct Case {
        const char* name;
        long status;
        HTTPHeaders headers;
        Answer answer;
        std::optional<std::int64_t> total;
        bool resumable;
    };
    const Case cases[] = {
        {"strong tag, length", 200, {{"ETag", "\"a\""}, {"Content-Length", "1000"}},
         Answer::whole(), 1000, true},
        {"gzip hides the length", 200,
         {{"ETag", "\"a\""}, {"Content-Length", "1000"}, {"Content-Encoding", " GZIP "}},
         Answer::whole(), std::nullopt, false},
        {"identity is no encoding", 200,
         {{"ETag", "\"a\""}, {"Content-Length", "1000"}, {"Content-Encoding", "identity"}},
         Answer::whole(), 1000, true},
        {"ranges refused", 200, {{"ETag", "\"a\""}, {"Accept-Ranges", " None"}}, Answer::whole(),
         std::nullopt, false},
        {"ranges offered", 200, {{"ETag", "\"a\""}, {"Accept-Ranges", "bytes"}}, Answer::whole(),
         std::nullopt, true},
        {"weak tag only", 200, {{"ETag", "W/\"a\""}, {"Content-Length", "5"}}, Answer::whole(), 5,
         false},
        {"negative length", 200, {{"Content-Length", "-5"}}, Answer::whole(), std::nullopt, false},
        {"range total wins", 206,
         {{"Last-Modified", "x"}, {"Content-Length", "400"}, {"Content-Range", "bytes 600-999/1000"}},
         Answer::continues(1000), 1000, true},
        {"not HTTP", 0, {{"Content-Length", "7"}, {"ETag", "\"a\""}}, Answer::whole(), 7, false},
    };
    for (const auto& c : cases) {
        const auto head = answerWith(c.status, c.headers);
        const auto record = resumable_download::held(head, c.answer);
        EXPECT_EQ(record.total, c.total) << c.name;
        EXPECT_EQ(record.resumable, c.resumable) << c.name;
        EXPECT_EQ(record.written, 0) << c.name;
        EXPECT_FALSE(record.joined) << c.name;
        ASSERT_TRUE(record.head) << c.name;
        EXPECT_EQ(record.head->status, c.status) << c.name;
    }
}

TEST(ServerAnswerTests, TruncateCutsAnExistingFileAndRefusesAMissingOne) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quellmark-truncate-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "App.zip.part";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(1000, 'x');
    }
    resumable_download::truncate(file, 600);
    EXPECT_EQ(std::filesystem::file_size(file), 600u);
    resumable_download::truncate(file, -3);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_THROW(resumable_download::truncate(dir / "missing", 0), std::filesystem::filesystem_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

class AttemptFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("quellmark-attempt-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "App.zip.part";
        std::ofstream(file_, std::ios::binary) << std::string(1000, 'a');
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string contents() const {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::byte> bytesOf(const std::string& text) {
        std::vector<std::byte> out;
        for (const char c : text) {
            out.push_back(static_cast<std::byte>(c));
        }
        return out;
    }

    std::filesystem::path dir_;
    std::filesystem::path file_;
};

TEST_F(AttemptFileTest, ContinuingAnswerAppendsAtTheOffsetAndReportsTheCount) {
    const auto clock = std::make_shared<ManualClock>();
    std::vector<TransferProgress> reports;
    const auto reporter = ProgressReporter::make(
        [&](const TransferProgress& p) { reports.push_back(p); }, std::nullopt, clock);
    resumable_download::Attempt attempt(file_, 600, 1000, reporter, false);
    attempt.receive(answerWith(206, {{"Content-Range", "bytes 600-999/*"}}));
    attempt.receive(answerWith(200, {}));  // only the first answer counts
    attempt.write(bytesOf("bbbb"));
    attempt.close();
    EXPECT_EQ(attempt.storedAnswer(), Answer::continues(std::nullopt));
    EXPECT_EQ(attempt.storedWritten(), 604);
    EXPECT_EQ(contents(), std::string(600, 'a') + "bbbb");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].received, 604);
    EXPECT_EQ(reports[0].total, 1000);  // the known total, as the range gave none
    EXPECT_EQ(reports[0].startedOver, 0);
}

TEST_F(AttemptFileTest, WholeAnswerToARangeRequestRestartsTheFileAndIsCounted) {
    const auto clock = std::make_shared<ManualClock>();
    std::vector<TransferProgress> reports;
    const auto reporter = ProgressReporter::make(
        [&](const TransferProgress& p) { reports.push_back(p); }, std::nullopt, clock);
    resumable_download::Attempt attempt(file_, 600, 1000, reporter, false);
    attempt.receive(answerWith(200, {{"Content-Length", "3"}}));
    attempt.write(bytesOf("xyz"));
    attempt.close();
    EXPECT_EQ(attempt.storedAnswer(), Answer::whole());
    EXPECT_EQ(attempt.storedWritten(), 3);
    EXPECT_EQ(contents(), "xyz");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].startedOver, 1);
    EXPECT_EQ(reports[0].total, 3);
}

TEST_F(AttemptFileTest, AnswersThatNeitherContinueNorReplaceNeverTouchTheFile) {
    for (const auto& [status, range] :
         {std::pair<long, std::string>{404, ""}, {416, ""}, {206, "bytes 0-499/1000"}}) {
        resumable_download::Attempt attempt(file_, 600, 1000, nullptr, false);
        HTTPHeaders headers;
        if (!range.empty()) {
            headers.add("Content-Range", range);
        }
        attempt.receive(answerWith(status, headers));
        attempt.write(bytesOf("<html>not found</html>"));
        attempt.close();
        EXPECT_EQ(attempt.storedWritten(), 600) << status;
        EXPECT_EQ(contents(), std::string(1000, 'a')) << status;
    }
}

TEST_F(AttemptFileTest, AFileThatCannotBePreparedFailsTheFirstWrite) {
    resumable_download::Attempt attempt(dir_ / "gone.part", 10, std::nullopt, nullptr, false);
    attempt.receive(answerWith(206, {{"Content-Range", "bytes 10-19/20"}}));
    EXPECT_THROW(attempt.write(bytesOf("x")), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace quellmark
