#include "QuellmarkCore/downloads/ResumableDownload.hpp"

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quellmark {

namespace {

using resumable_download::Answer;
using resumable_download::Attempt;
using resumable_download::Held;

void createEmpty(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::filesystem::filesystem_error("cannot create the download file", file,
                                                std::error_code(errno, std::generic_category()));
    }
    ::close(fd);
}

std::optional<URLErrorKind> urlErrorKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const URLError& urlError) {
        return urlError.kind();
    } catch (...) {
        return std::nullopt;
    }
}

std::exception_ptr lostConnection(const char* detail) {
    return std::make_exception_ptr(URLError(URLErrorKind::networkConnectionLost, detail));
}

}  // namespace

ResumableDownload::ResumableDownload(std::shared_ptr<DownloadTransport> transport, Pause pause,
                                     std::shared_ptr<ProgressReporter> progress,
                                     std::shared_ptr<RunPause> hold)
    : transport_(std::move(transport)),
      pause_(std::move(pause)),
      progress_(std::move(progress)),
      hold_(std::move(hold)) {}

bool ResumableDownload::droppedConnection(URLErrorKind kind) noexcept {
    switch (kind) {
        case URLErrorKind::networkConnectionLost:
        case URLErrorKind::timedOut:
        case URLErrorKind::cannotConnectToHost:
        case URLErrorKind::cannotFindHost:
        case URLErrorKind::dnsLookupFailed:
            return true;
        default:
            return false;
    }
}

bool ResumableDownload::droppedBeforeAnswering(URLErrorKind kind) noexcept {
    return kind == URLErrorKind::networkConnectionLost || kind == URLErrorKind::timedOut;
}

ResumableDownload::Outcome ResumableDownload::run(const HTTPRequest& request,
                                                  const std::filesystem::path& file,
                                                  const std::optional<DownloadError>& insecureVariant,
                                                  std::stop_token stop) const {
    createEmpty(file);

    Held held;
    int attempts = 0;
    std::int64_t furthest = 0;
    int stalls = 0;
    bool answered = false;
    bool served = false;
    bool unreachableRetried = false;

    while (true) {
        if (hold_ && hold_->isPaused()) {
            if (progress_) {
                progress_->setHeld(true);  // no heartbeat while nothing can move
            }
            hold_->waitWhilePaused(stop);
            if (stop.stop_requested()) {
                throw CancelledError();
            }
            if (progress_) {
                progress_->release();
            }
        }
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        const int n = attempts + 1;

        const std::int64_t offset = held.resumable ? held.written : 0;
        if (offset == 0) {
            held = Held{};
        }
        resumable_download::truncate(file, offset);

        HTTPRequest attemptRequest = request;
        attemptRequest.headers.set("Accept-Encoding", "identity");
        if (offset > 0) {
            attemptRequest.headers.set("Range", "bytes=" + std::to_string(offset) + "-");
            attemptRequest.headers.set("If-Range", held.validator.value_or(""));
        }
        Attempt sink(file, offset, offset > 0 ? held.total : std::nullopt, progress_, furthest > 0);

        std::exception_ptr failure;
        bool interrupted = false;
        if (hold_) {
            const auto ending = hold_->interrupting(
                [&](std::stop_token attemptStop) {
                    transport_->send(attemptRequest, sink, std::move(attemptStop));
                },
                stop);
            failure = ending.failure;
            interrupted = ending.interrupted;
        } else {
            try {
                transport_->send(attemptRequest, sink, stop);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        sink.close();
        const auto answer = sink.storedAnswer();
        const auto response = sink.storedResponse();
        const std::int64_t written = sink.storedWritten();

        // What the file holds now, and how far this attempt got.
        std::int64_t bytes = 0;
        if (answer) {
            switch (answer->kind) {
                case Answer::Kind::continues:
                    if (offset > 0) {
                        held.joined = true;
                        held.written = written;
                        if (answer->total) {
                            held.total = answer->total;
                        }
                    } else {
                        held = resumable_download::held(*response, *answer);
                        held.written = written;
                    }
                    bytes = written;
                    served = true;
                    break;
                case Answer::Kind::whole:
                    held = resumable_download::held(*response, *answer);
                    held.written = written;
                    bytes = written;
                    served = true;
                    break;
                case Answer::Kind::startOver:
                    held = Held{};
                    break;
                case Answer::Kind::notTheFile:
                    break;
            }
        }

        std::exception_ptr error = failure;
        if (!failure) {
            if (!answer) {
                error = std::make_exception_ptr(
                    URLError(URLErrorKind::badServerResponse, "the transfer ended without an answer"));
            } else if (answer->kind == Answer::Kind::notTheFile) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
                return Outcome{Outcome::Kind::refused, *response, false, false};
            } else if (answer->kind == Answer::Kind::startOver) {
                if (n >= maximumAttempts) {
                    std::rethrow_exception(
                        lostConnection("the server kept refusing to continue the partial file"));
                }
                answered = true;
                attempts = n;
                continue;  // from byte 0 at once: nothing failed
            } else if (!held.total || held.written == *held.total) {
                return Outcome{Outcome::Kind::completed, *held.head, held.joined,
                               !held.total.has_value()};
            } else if (held.written < *held.total) {
                error = lostConnection("the body ended short of its announced length");
            } else {
                held = Held{};  // longer than announced: nothing of it can be trusted
                error = lostConnection("the body ran past its announced length");
            }
        }

        // Deciding after a failed attempt.
        if (interrupted && !stop.stop_requested()) {
            furthest = std::max(furthest, bytes);  // the pause's doing: not counted, no back-off
            answered = answered || answer.has_value();
            continue;
        }
        attempts = n;
        const auto code = urlErrorKind(error);
        if (!code || stop.stop_requested()) {
            std::rethrow_exception(error);
        }
        if (insecureVariant && !answered &&
            Downloader::showsNoSecureVariant(*code, answer.has_value())) {
            throw *insecureVariant;
        }
        answered = answered || answer.has_value();

        bool progressed = false;
        bool unreachable = false;
        if (bytes > furthest) {
            progressed = true;
            furthest = bytes;
            stalls = 0;
        } else {
            ++stalls;
            unreachable = furthest == 0 && !served;
        }
        if (n >= maximumAttempts) {
            std::rethrow_exception(error);
        }
        const bool worthResuming =
            droppedConnection(*code) || Downloader::addressDidNotAnswer(*code, answer.has_value());
        if (progressed) {
            if (!worthResuming) {
                std::rethrow_exception(error);
            }
        } else if (!unreachable) {
            if (!worthResuming || stalls >= maximumStalls) {
                std::rethrow_exception(error);
            }
        } else {
            // Nothing seen yet: one more try for a server that was never reached, none for one that
            // answered and then failed before its first byte.
            const bool neverReached =
                !answer && (Downloader::addressDidNotAnswer(*code, false) ||
                            droppedBeforeAnswering(*code));
            if (unreachableRetried || !neverReached) {
                std::rethrow_exception(error);
            }
            unreachableRetried = true;
        }
        if (pause_) {
            pause_(n, stop);
        }
    }
}

}  // namespace quellmark
