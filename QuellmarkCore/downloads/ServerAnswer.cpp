#include "QuellmarkCore/downloads/ServerAnswer.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quellmark {

namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// At most two non-empty pieces around the first separator, as the header grammar allows.
std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    const auto at = text.find(separator);
    const auto first = text.substr(0, at);
    if (!first.empty()) {
        pieces.push_back(first);
    }
    if (at != std::string_view::npos) {
        const auto rest = text.substr(at + 1);
        if (!rest.empty()) {
            pieces.push_back(rest);
        }
    }
    return pieces;
}

// The whole text as a signed decimal; from_chars refuses what int64 cannot hold.
std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ContentRange> ContentRange::parse(const std::optional<std::string>& header) {
    if (!header) {
        return std::nullopt;
    }
    const auto trimmed = trimBlanks(*header);
    if (unicode::lowercased(trimmed.substr(0, 6)) != "bytes ") {
        return std::nullopt;
    }
    const auto parts = splitOnce(trimmed.substr(6), '/');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto range = splitOnce(trimBlanks(parts[0]), '-');
    if (range.size() != 2) {
        return std::nullopt;
    }
    const auto first = parseInt64(range[0]);
    const auto last = parseInt64(range[1]);
    if (!first || !last || *first < 0 || *last < *first) {
        return std::nullopt;
    }
    const auto totalText = trimBlanks(parts[1]);
    if (totalText == "*") {
        return ContentRange{*first, *last, std::nullopt};
    }
    const auto total = parseInt64(totalText);
    if (!total || *last >= *total) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, total};
}

namespace resumable_download {

Answer answer(const HTTPResponseHead& response, std::int64_t offset,
              std::optional<std::int64_t> knownTotal) {
    const long status = response.status;
    if (status == 0) {
        return Answer::whole();
    }
    if (status == 206) {
        const auto range = ContentRange::parse(response.headers.value("Content-Range"));
        if (!range || range->first != offset) {
            return offset <= 0 ? Answer::notTheFile() : Answer::startOver();
        }
        if (offset == 0 || !knownTotal || !range->total || *range->total == *knownTotal) {
            return Answer::continues(range->total);
        }
        return Answer::startOver();
    }
    if (status == 416 && offset > 0) {
        return Answer::startOver();
    }
    if (status >= 200 && status <= 299) {
        return Answer::whole();
    }
    return Answer::notTheFile();
}

std::optional<std::string> validator(const HTTPResponseHead& response) {
    if (const auto etag = response.headers.value("ETag")) {
        const auto tag = trimBlanks(*etag);
        if (!tag.empty() && !tag.starts_with("W/")) {
            return std::string(tag);
        }
    }
    if (const auto modified = response.headers.value("Last-Modified")) {
        const auto date = trimBlanks(*modified);
        if (!date.empty()) {
            return std::string(date);
        }
    }
    return std::nullopt;
}

bool isEncoded(const HTTPResponseHead& response) {
    const auto encoding = response.headers.value("Content-Encoding");
    if (!encoding) {
        return false;
    }
    const auto value = unicode::lowercased(trimBlanks(*encoding));
    return !value.empty() && value != "identity";
}

Held held(const HTTPResponseHead& response, const Answer& answer) {
    Held record;
    record.head = response;
    const auto length = response.headers.value("Content-Length");
    const auto parsedLength = length ? parseInt64(trimBlanks(*length)) : std::nullopt;
    if (response.status == 0) {
        if (parsedLength && *parsedLength > 0) {
            record.total = parsedLength;
        }
        return record;
    }
    const bool encoded = isEncoded(response);
    if (answer.kind == Answer::Kind::continues) {
        record.total = answer.total;
    } else if (!encoded && parsedLength && *parsedLength >= 0) {
        record.total = parsedLength;
    }
    record.validator = validator(response);
    const auto ranges = response.headers.value("Accept-Ranges");
    const bool refusesRanges = ranges && unicode::lowercased(trimBlanks(*ranges)) == "none";
    record.resumable = record.validator && !encoded && !refusesRanges;
    return record;
}

void truncate(const std::filesystem::path& file, std::int64_t length) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::filesystem::filesystem_error("cannot open the partial file", file,
                                                std::error_code(errno, std::generic_category()));
    }
    const int result = ::ftruncate(fd, static_cast<off_t>(std::max<std::int64_t>(0, length)));
    const int truncateErrno = errno;
    ::close(fd);  // a close error changes nothing about the length
    if (result != 0) {
        throw std::filesystem::filesystem_error("cannot cut the partial file", file,
                                                std::error_code(truncateErrno, std::generic_category()));
    }
}

Attempt::Attempt(std::filesystem::path file, std::int64_t offset,
                 std::optional<std::int64_t> knownTotal, std::shared_ptr<ProgressReporter> progress,
                 bool startsOver)
    : file_(std::move(file)),
      offset_(std::max<std::int64_t>(0, offset)),
      knownTotal_(offset > 0 ? knownTotal : std::nullopt),
      progress_(std::move(progress)),
      startsOver_(startsOver),
      written_(offset_) {}

Attempt::~Attempt() { close(); }

void Attempt::openAt(std::int64_t offset) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    try {
        truncate(file_, offset);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            throw std::filesystem::filesystem_error("cannot open the partial file", file_,
                                                    std::error_code(error, std::generic_category()));
        }
        fd_ = fd;
    } catch (...) {
        openFailure_ = std::current_exception();
    }
}

void Attempt::receive(const HTTPResponseHead& response) {
    bool restarted = false;
    {
        std::lock_guard lock(mutex_);
        if (answer_) {
            return;
        }
        response_ = response;
        answer_ = answer(response, offset_, knownTotal_);
        if (answer_->kind == Answer::Kind::continues) {
            total_ = answer_->total ? answer_->total : knownTotal_;
            openAt(offset_);
        } else if (answer_->kind == Answer::Kind::whole) {
            total_ = held(response, *answer_).total;
            written_ = 0;
            openAt(0);
            restarted = offset_ >= 1 || startsOver_;
        }
    }
    if (restarted && progress_) {
        progress_->startOver();
    }
}

void Attempt::write(std::span<const std::byte> bytes) {
    std::int64_t received = 0;
    std::optional<std::int64_t> total;
    {
        std::lock_guard lock(mutex_);
        if (!answer_ || answer_->kind == Answer::Kind::startOver ||
            answer_->kind == Answer::Kind::notTheFile) {
            return;
        }
        if (openFailure_) {
            std::rethrow_exception(openFailure_);
        }
        const auto size = static_cast<std::int64_t>(bytes.size());
        if (written_ > std::numeric_limits<std::int64_t>::max() - size) {
            throw std::overflow_error("the partial file would outgrow a 64-bit size");
        }
        if (fd_ >= 0) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const auto n = ::write(fd_, bytes.data() + done, bytes.size() - done);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw std::filesystem::filesystem_error(
                        "cannot write the partial file", file_,
                        std::error_code(errno, std::generic_category()));
                }
                done += static_cast<std::size_t>(n);
            }
        }
        written_ += size;
        received = written_;
        total = total_;
    }
    if (progress_) {
        progress_->record(received, total.value_or(-1));
    }
}

void Attempt::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);  // a close error changes nothing the attempt can still act on
        fd_ = -1;
    }
}

std::optional<Answer> Attempt::storedAnswer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

std::optional<HTTPResponseHead> Attempt::storedResponse() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::int64_t Attempt::storedWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

}  // namespace resumable_download

}  // namespace quellmark
