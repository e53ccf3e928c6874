#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

HistoryRecord storedRecord(std::string bundleID, double date, bool outside = false) {
    return HistoryRecord({.bundleID = std::move(bundleID),
                          .appName = "App",
                          .fromVersion = "1.0",
                          .toVersion = "2.0",
                          .date = dates::fromSecondsSinceReferenceDate(date),
                          .outcome = HistoryRecord::Outcome::installed(),
                          .channel = UpdateChannel::sparkle,
                          .madeOutsideQuellmark = outside ? std::optional(true) : std::nullopt});
}

json storedElement(const std::string& bundleID, double date, bool outside = false) {
    return storedRecord(bundleID, date, outside).encode();
}

json fileArray(const testing::TempDir& dir) {
    return json::parse(dir.read("Quellmark/history.json"));
}

std::vector<std::string> storedIDs(const json& elements) {
    std::vector<std::string> ids;
    for (const auto& element : elements) {
        ids.push_back(element.is_object() ? element.value("bundleID", std::string("?")) : "?");
    }
    return ids;
}

TEST(UpdateHistory, TheFirstAppendMakesTheFolderAndAFileOfOneCompactElement) {
    testing::TempDir dir;
    UpdateHistory history(dir / "Quellmark/history.json");
    EXPECT_TRUE(history.records().empty());

    auto record = storedRecord("com.example.editor", 700000000);
    record.releaseNotesURL = Url::parse("https://example.com/notes/2.0");
    history.appendOrThrow(record);

    const auto text = dir.read("Quellmark/history.json");
    EXPECT_NE(text.find(R"("releaseNotesURL":"https:\/\/example.com\/notes\/2.0")"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"/"), std::string::npos);
    auto readBack = record;
    readBack.rawChannel = "sparkle";  // the text read is kept to be written back
    EXPECT_EQ(history.records(), std::vector{readBack});
    EXPECT_EQ(history.records("com.example.editor").size(), 1u);
    EXPECT_TRUE(history.records("com.example.other").empty());
}

TEST(UpdateHistory, AppendKeepsWhatItCannotReadAndOrdersNewestFirst) {
    testing::TempDir dir;
    auto unknownKeys = storedElement("known", 300);
    unknownKeys["laterKey"] = {{"nested", json::array({1, "two\\/", nullptr})}};
    auto rolledUnderscore = storedElement("rolled", 200);
    rolledUnderscore["outcome"] = {{"rolled_back", json::object()}};
    auto undated = storedElement("undated", 0);
    undated.erase("date");
    const json original =
        json::array({rolledUnderscore, unknownKeys, undated, 42, storedElement("older", 100)});
    dir.write("Quellmark/history.json", original.dump());

    UpdateHistory history(dir / "Quellmark/history.json");
    std::vector<std::string> readable;
    for (const auto& record : history.records()) {
        readable.push_back(record.bundleID);
    }
    EXPECT_EQ(readable, (std::vector<std::string>{"known", "older"}));

    history.appendOrThrow(storedRecord("same-date", 200));
    history.appendOrThrow(storedRecord("earliest", 50));

    const auto stored = fileArray(dir);
    EXPECT_EQ(storedIDs(stored), (std::vector<std::string>{"known", "rolled", "same-date", "older",
                                                           "earliest", "undated", "?"}));
    EXPECT_EQ(stored[0], unknownKeys);
    EXPECT_EQ(stored[1], rolledUnderscore);
    EXPECT_EQ(stored[5], undated);
    EXPECT_EQ(stored[6], 42);
    const auto read = history.records();
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[1].bundleID, "same-date");
}

TEST(UpdateHistory, TrimsEachClassToTheNewest200) {
    testing::TempDir dir;
    json full = json::array();
    for (int i = 0; i < 200; ++i) {
        full.push_back(storedElement("outside", 1000 + i, true));
        full.push_back(storedElement("own", 1000 + i));
    }
    dir.write("Quellmark/history.json", full.dump());
    UpdateHistory history(dir / "Quellmark/history.json");
    history.appendOrThrow(storedRecord("own-newest", 5000));

    auto stored = fileArray(dir);
    ASSERT_EQ(stored.size(), 400u);
    EXPECT_EQ(stored[0]["bundleID"], "own-newest");
    const auto count = [&stored](const char* id) {
        return std::count_if(stored.begin(), stored.end(),
                             [id](const json& e) { return e["bundleID"] == id; });
    };
    EXPECT_EQ(count("outside"), 200);
    EXPECT_EQ(count("own"), 199);
    EXPECT_EQ(stored.back()["date"], 1000.0);  // the oldest outside entry stays
    EXPECT_EQ(stored.back()["madeOutsideQuellmark"], true);

    // An unsorted file of 250 outside entries, one of them undated: the 200 newest stay.
    json unsorted = json::array();
    for (int i = 0; i < 249; ++i) {
        unsorted.push_back(storedElement("outside", (i * 37) % 249 + 1, true));
    }
    auto undated = storedElement("outside-undated", 0, true);
    undated.erase("date");
    unsorted.insert(unsorted.begin() + 10, undated);
    dir.write("Quellmark/history.json", unsorted.dump());
    history.appendOrThrow(storedRecord("own", 0.5));

    stored = fileArray(dir);
    ASSERT_EQ(stored.size(), 201u);
    EXPECT_EQ(stored[0]["date"], 249.0);
    EXPECT_EQ(stored[199]["date"], 50.0);
    EXPECT_EQ(stored[200]["bundleID"], "own");
    EXPECT_EQ(count("outside-undated"), 0);
}

TEST(UpdateHistory, AnUnreadableFileIsMovedAsideOnceAndTheHistoryStartsAfresh) {
    for (const char* content : {"[{\"bundleID\":", "{\"bundleID\":\"a\"}", "\"text\""}) {
        SCOPED_TRACE(content);
        testing::TempDir dir;
        const auto file = dir.write("Quellmark/history.json", content);
        UpdateHistory history(file);
        EXPECT_TRUE(history.records().empty());
        EXPECT_EQ(dir.read("Quellmark/history.json"), content);  // reading changes nothing

        history.appendOrThrow(storedRecord("first", 10));
        history.appendOrThrow(storedRecord("second", 20));

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(dir / "Quellmark")) {
            if (entry.path().filename().string().starts_with("history.json.unreadable-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), content);
        EXPECT_EQ(storedIDs(fileArray(dir)), (std::vector<std::string>{"second", "first"}));
    }
}

// A file that is there but cannot be read just now is not a damaged file: it stays, and the
// history is whole again once it can be read.
TEST(UpdateHistory, AFileThatCannotBeReadForAMomentIsLeftAndReadAgainIntact) {
    testing::TempDir dir;
    const auto file = dir / "Quellmark/history.json";
    UpdateHistory(file).appendOrThrow({storedRecord("kept", 10), storedRecord("also", 20)});
    const auto before = dir.read("Quellmark/history.json");

    std::atomic<bool> failing = true;
    UpdateHistory history(file, [&](const fs::path& path, std::uintmax_t maxBytes) {
        if (failing) {
            throw FileError(FileErrorKind::unreadable, "Too many open files");
        }
        return readFile(path, maxBytes);
    });
    EXPECT_TRUE(history.records().empty());
    EXPECT_THROW(history.appendOrThrow(storedRecord("new", 30)), FileError)
        << "an append never starts a new history over one it could not read";
    history.append(storedRecord("new", 30));
    EXPECT_EQ(dir.read("Quellmark/history.json"), before);
    for (const auto& entry : fs::directory_iterator(dir / "Quellmark")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("history.json.unreadable-"))
            << "moved aside: " << entry.path();
    }

    failing = false;
    history.appendOrThrow(storedRecord("new", 30));
    std::vector<std::string> ids;
    for (const auto& record : history.records()) {
        ids.push_back(record.bundleID);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "also", "kept"}));
}

TEST(UpdateHistory, AFailedWriteLeavesTheFileAndIsLoggedOnceUntilAWriteSucceeds) {
    testing::TempDir dir;
    dir.write("blocked", "a file where the folder should be");
    UpdateHistory blocked(dir / "blocked/history.json");
    EXPECT_THROW(blocked.appendOrThrow(storedRecord("a", 1)), FileError);

    std::mutex logged;
    std::vector<std::string> lines;
    Log::setSink([&](const std::string& category, LogLevel, const std::string& message) {
        if (category == "history") {
            std::lock_guard guard(logged);
            lines.push_back(message);
        }
    });
    blocked.append(storedRecord("a", 1));
    blocked.append(storedRecord("b", 2));
    EXPECT_EQ(lines.size(), 1u);
    fs::remove(dir / "blocked");
    blocked.append(storedRecord("c", 3));
    EXPECT_EQ(blocked.records().size(), 1u);
    fs::remove_all(dir / "blocked");
    dir.write("blocked", "blocked again");
    blocked.append(storedRecord("d", 4));
    Log::setSink({});
    EXPECT_EQ(lines.size(), 2u);
}

TEST(UpdateHistory, AppendsFromManyThreadsAreAllKept) {
    testing::TempDir dir;
    UpdateHistory history(dir / "Quellmark/history.json");
    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    std::latch start(kThreads + 1);
    std::vector<std::size_t> seenByReader;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kEach; ++i) {
                    history.append(storedRecord("app" + std::to_string(t) + "-" + std::to_string(i),
                                                t * kEach + i + 1));
                }
            });
        }
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 50; ++i) {
                seenByReader.push_back(history.records().size());
            }
        });
    }
    const auto records = history.records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<std::string> ids;
    for (const auto& record : records) {
        ids.insert(record.bundleID);
    }
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_TRUE(std::is_sorted(seenByReader.begin(), seenByReader.end()));
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](const auto& a, const auto& b) { return a.date > b.date; }));
}

}  // namespace
}  // namespace quellmark
