#pragma once
// Brings the body of one request into one local file and keeps at it when the connection drops:
// resumes the partial file with a range request guarded by a validator, starts over when the
// server no longer serves the same file, backs off between attempts, gives up after five attempts
// or three in a row without progress, holds still while the run is paused, and tells a server
// that does not have the file apart from a network that failed.
//
// A body is taken as complete only when its transfer ended complete and it holds exactly the total
// its answers announced. A body whose answers announced no length at all can be taken only at
// its word: such an outcome says so (`lengthUnknown`), so the caller can insist on a proof.
//
// Thread contract: `run` blocks the calling thread and keeps all its state in the call; one value
// may run any number of transfers, one after another or at once. The progress reporter and the
// run pause are shared by reference and thread-safe.

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/DownloadTransport.hpp"
#include "QuellmarkCore/downloads/ProgressReporter.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quellmark {

class ResumableDownload {
  public:
    /// The back-off before attempt `n + 1` after attempt `n` failed; throws `CancelledError` when
    /// `stop` is requested during it.
    using Pause = std::function<void(int attempt, std::stop_token stop)>;

    struct Outcome {
        enum class Kind {
            /// The whole body is in the file.
            completed,
            /// The server answered with something that is not the file; the file is gone.
            refused,
        };
        Kind kind = Kind::completed;
        /// completed: the answer that began the body on disk (for a joined body, the first one,
        /// not the last range answer). refused: the refusing answer.
        HTTPResponseHead head;
        /// completed: the body was joined from more than one attempt.
        bool joined = false;
        /// completed: no answer announced the body's length, so only the transfer's clean end
        /// vouches that nothing is missing.
        bool lengthUnknown = false;
    };

    /// Most attempts of one run.
    static constexpr int maximumAttempts = 5;
    /// Most attempts in a row that get no further than the furthest one before.
    static constexpr int maximumStalls = 3;

    ResumableDownload(std::shared_ptr<DownloadTransport> transport, Pause pause,
                      std::shared_ptr<ProgressReporter> progress, std::shared_ptr<RunPause> hold);

    /// Transfers the body of `request` into `file` (created afresh). `insecureVariant`, when
    /// `request` is the https form of an http address, is thrown instead when the server shows it
    /// has no secure variant. Throws the filesystem error when the file cannot be made, cut or
    /// written, `DownloadError` for a redirect away from https, the last attempt's `URLError`
    /// when it gives up, and `CancelledError` when `stop` is requested.
    Outcome run(const HTTPRequest& request, const std::filesystem::path& file,
                const std::optional<DownloadError>& insecureVariant, std::stop_token stop) const;

    /// A dropped connection, worth resuming after.
    static bool droppedConnection(URLErrorKind kind) noexcept;
    /// A connection dropped before the server answered.
    static bool droppedBeforeAnswering(URLErrorKind kind) noexcept;

  private:
    std::shared_ptr<DownloadTransport> transport_;
    Pause pause_;
    std::shared_ptr<ProgressReporter> progress_;
    std::shared_ptr<RunPause> hold_;
};

}  // namespace quellmark
