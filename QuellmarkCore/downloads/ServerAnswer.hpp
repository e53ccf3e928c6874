#pragma once
// How the first answer of one download attempt relates to the partial file on disk: whether its
// body continues the file, replaces it, or is not the file at all, and what the answer says about
// resuming later. A body is only ever appended when the answer's range starts exactly where the
// file ends and its total agrees with what was known.
//
// Thread contract: pure functions and plain values; any thread. `truncate` touches the file only.

#include "QuellmarkCore/downloads/ProgressReporter.hpp"
#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <span>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// A Content-Range value that passed every check: 0 <= first <= last, and last < total.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    /// nullopt for "*".
    std::optional<std::int64_t> total;

    /// "bytes 100-199/1000"; nullopt for anything unusable (including numbers beyond int64).
    static std::optional<ContentRange> parse(const std::optional<std::string>& header);

    friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

namespace resumable_download {

struct Answer {
    enum class Kind {
        /// A 206 whose range starts exactly at the requested offset.
        continues,
        /// The full body from byte 0.
        whole,
        /// The partial file cannot be continued; the next attempt starts from 0.
        startOver,
        notTheFile,
    };
    Kind kind = Kind::notTheFile;
    /// For continues: the complete length the range gave; nullopt for "*".
    std::optional<std::int64_t> total;

    static Answer continues(std::optional<std::int64_t> total) { return {Kind::continues, total}; }
    static Answer whole() { return {Kind::whole, std::nullopt}; }
    static Answer startOver() { return {Kind::startOver, std::nullopt}; }
    static Answer notTheFile() { return {Kind::notTheFile, std::nullopt}; }

    friend bool operator==(const Answer&, const Answer&) = default;
};

/// What is known about the partial file between attempts.
struct Held {
    std::int64_t written = 0;
    std::optional<std::int64_t> total;
    /// The strong entity tag, or else the Last-Modified date, of the answer that began the body.
    std::optional<std::string> validator;
    /// A later attempt may ask for the rest with a range request.
    bool resumable = false;
    /// The body on disk was joined from more than one attempt.
    bool joined = false;
    std::optional<HTTPResponseHead> head;
};

/// Classifies the first answer to a request from `offset` (0: no range asked). A status of 0
/// stands for an answer that is not HTTP, which is taken as the whole body.
Answer answer(const HTTPResponseHead& response, std::int64_t offset,
              std::optional<std::int64_t> knownTotal);

/// The record of a body begun by `response`, with written 0 and not joined.
Held held(const HTTPResponseHead& response, const Answer& answer);

/// The strong ETag, else Last-Modified, trimmed; a weak tag cannot guard a range request.
std::optional<std::string> validator(const HTTPResponseHead& response);

/// A Content-Encoding other than identity: the bytes on disk are not the announced length.
bool isEncoded(const HTTPResponseHead& response);

/// Cuts an existing file to `length` (negative counts as 0). Throws std::filesystem_error.
void truncate(const std::filesystem::path& file, std::int64_t length);

/// How a transport hands over one request's answer and body.
class TransferSink {
  public:
    virtual ~TransferSink() = default;
    virtual void receive(const HTTPResponseHead& response) = 0;
    /// May throw; the transport then cancels the request.
    virtual void write(std::span<const std::byte> bytes) = 0;
};

/// The sink of one attempt: classifies the first answer, cuts the partial file back to where the
/// body continues (or to 0), appends the body and reports byte counts. The bytes of an answer
/// that does not continue or replace the file never reach it.
/// Thread contract: every member under one private mutex; the reporter is called outside it.
class Attempt final : public TransferSink {
  public:
    Attempt(std::filesystem::path file, std::int64_t offset, std::optional<std::int64_t> knownTotal,
            std::shared_ptr<ProgressReporter> progress, bool startsOver);
    ~Attempt() override;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    void receive(const HTTPResponseHead& response) override;
    /// Throws the stored failure of preparing the file, or the write's own error.
    void write(std::span<const std::byte> bytes) override;
    void close();

    std::optional<Answer> storedAnswer() const;
    std::optional<HTTPResponseHead> storedResponse() const;
    std::int64_t storedWritten() const;

  private:
    void openAt(std::int64_t offset);  // under the mutex

    mutable std::mutex mutex_;
    const std::filesystem::path file_;
    const std::int64_t offset_;
    const std::optional<std::int64_t> knownTotal_;
    const std::shared_ptr<ProgressReporter> progress_;
    const bool startsOver_;
    int fd_ = -1;
    std::exception_ptr openFailure_;
    std::optional<std::int64_t> total_;
    std::optional<Answer> answer_;
    std::optional<HTTPResponseHead> response_;
    std::int64_t written_;
};

}  // namespace resumable_download

}  // namespace quellmark
