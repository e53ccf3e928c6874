#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

namespace quellmark::detail {
namespace {

using Instant = std::chrono::steady_clock::time_point;

// The largest signed document read: a catalogue is a few hundred kilobytes of JSON.
constexpr std::uint64_t kLargestDocument = 8ull * 1024 * 1024;

// What one fetch of one address gave.
struct Found {
    Bytes body;
};
struct Failed {
    std::exception_ptr error;
};
struct Missing {};
using FetchOutcome = std::variant<Found, Failed, Missing>;

FetchOutcome fetch(HTTPClient& client, const Url& url, std::stop_token stop) {
    try {
        RequestContext context;
        context.largestAnswer = kLargestDocument;
        auto body = client.get(url, std::move(stop), context);
        if (!body) {
            return Missing{};
        }
        return Found{std::move(*body)};
    } catch (const HTTPError& error) {
        if (error.kind() == HTTPErrorKind::status &&
            (error.statusCode() == 404 || error.statusCode() == 410)) {
            return Missing{};
        }
        return Failed{std::current_exception()};
    } catch (...) {
        return Failed{std::current_exception()};
    }
}

// One load in flight: settled exactly once, by the task or, if the pool dropped the task
// unrun, by the destruction of its captures.
struct Flight {
    bool done = false;
    SignedDocumentLoaderCore::Decoded document;
    std::exception_ptr error;
};

bool isSignatureFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CuratedFeedError& e) {
        return e.kind() == CuratedFeedErrorKind::badSignature;
    } catch (const Ed25519KeyError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const QuellmarkError& e) {
        return e.cause().empty() ? std::string(e.what())
                                 : std::string(e.what()) + " (" + e.cause() + ")";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

struct SignedDocumentLoaderCore::State {
    State(Settings s, Decoder d) : settings(std::move(s)), decoder(std::move(d)) {
        if (!settings.clock) {
            settings.clock = Clock::system();
        }
        if (!settings.pool) {
            settings.pool = &TaskPool::shared();
        }
    }

    Settings settings;  // never changed after construction
    Decoder decoder;

    std::mutex mutex;
    std::condition_variable_any settled;
    Decoded document;
    std::optional<Instant> loadedAt;
    std::shared_ptr<Flight> flight;  // present exactly while a load is unsettled
    Task<void> task;                 // the latest load, for joining at destruction
    std::optional<Instant> failedAt;
    std::exception_ptr lastError;

    // One attempt: both fetches at once, then the decision, the signature and the decoding.
    Decoded loadOnce(std::stop_token stop) const {
        TaskGroup<FetchOutcome> group(stop, *settings.pool);
        auto client = settings.client;
        group.add([client, url = settings.documentURL](std::stop_token token) {
            return fetch(*client, url, std::move(token));
        });
        group.add([client, url = settings.signatureURL](std::stop_token token) {
            return fetch(*client, url, std::move(token));
        });
        const std::vector<FetchOutcome> outcomes = group.waitAll();
        const FetchOutcome& document = outcomes.at(0);
        const FetchOutcome& signature = outcomes.at(1);

        if (auto* failed = std::get_if<Failed>(&document)) {
            std::rethrow_exception(failed->error);
        }
        const bool documentMissing = std::holds_alternative<Missing>(document);
        if (documentMissing && std::holds_alternative<Missing>(signature)) {
            throw CuratedFeedError::notPublished();
        }
        if (auto* failed = std::get_if<Failed>(&signature)) {
            std::rethrow_exception(failed->error);
        }
        if (documentMissing) {
            throw CuratedFeedError::badSignature("the signature is published without its document");
        }
        if (std::holds_alternative<Missing>(signature)) {
            throw CuratedFeedError::badSignature("the document is published without a signature");
        }
        const Bytes& body = std::get<Found>(document).body;
        const Bytes& signatureBytes = std::get<Found>(signature).body;
        if (!CuratedSigning::verifyWithKeyCheck(body, signatureBytes, settings.publicKey)) {
            throw CuratedFeedError::badSignature("the signature does not verify");
        }
        return decoder(body);
    }

    void settle(Flight& f, Decoded loaded, std::exception_ptr error) {
        {
            std::unique_lock lock(mutex);
            if (f.done) {
                return;
            }
            const Instant now = settings.clock->monotonicNow();
            if (error) {
                failedAt = now;
                lastError = error;
            } else {
                document = loaded;
                loadedAt = now;
                failedAt.reset();
                lastError = nullptr;
            }
        }
        if (error) {
            if (isCancellation(error)) {
                // Only the loader's own end cancels a load; nobody is left to tell.
            } else if (isSignatureFailure(error)) {
                Log::security().error("signed document {} was refused: {}",
                                      settings.documentURL.string(), describe(error));
            } else {
                Log::engine().notice("signed document {} could not be loaded: {}",
                                     settings.documentURL.string(), describe(error));
            }
        } else if (settings.onLoaded) {
            try {
                settings.onLoaded();
            } catch (const std::exception& e) {
                Log::engine().error("the action after loading {} failed: {}",
                                    settings.documentURL.string(), e.what());
            }
        }
        {
            std::lock_guard lock(mutex);
            f.done = true;
            f.document = std::move(loaded);
            f.error = std::move(error);
            if (flight.get() == &f) {
                flight.reset();
            }
        }
        settled.notify_all();
    }
};

namespace {

// Held by the load task's captures: settles the flight when the task ran, and settles it as
// cancelled when the pool dropped the task without running it.
class Settler {
  public:
    Settler(std::shared_ptr<SignedDocumentLoaderCore::State> state, std::shared_ptr<Flight> flight)
        : state_(std::move(state)), flight_(std::move(flight)) {}
    ~Settler() {
        if (!finished_) {
            state_->settle(*flight_, nullptr, std::make_exception_ptr(CancelledError()));
        }
    }
    Settler(const Settler&) = delete;
    Settler& operator=(const Settler&) = delete;

    void run(std::stop_token stop) {
        SignedDocumentLoaderCore::Decoded loaded;
        std::exception_ptr error;
        try {
            loaded = state_->loadOnce(std::move(stop));
        } catch (...) {
            error = std::current_exception();
        }
        finished_ = true;
        state_->settle(*flight_, std::move(loaded), std::move(error));
    }

  private:
    std::shared_ptr<SignedDocumentLoaderCore::State> state_;
    std::shared_ptr<Flight> flight_;
    bool finished_ = false;
};

}  // namespace

SignedDocumentLoaderCore::SignedDocumentLoaderCore(Settings settings, Decoder decoder)
    : state_(std::make_shared<State>(std::move(settings), std::move(decoder))) {}

SignedDocumentLoaderCore::~SignedDocumentLoaderCore() {
    Task<void> task;
    {
        std::lock_guard lock(state_->mutex);
        task = state_->task;
    }
    if (task.valid()) {
        task.cancel();
        try {
            task.wait();
        } catch (...) {
            // The load's outcome no longer matters to anyone.
        }
    }
}

SignedDocumentLoaderCore::Decoded SignedDocumentLoaderCore::load(std::stop_token stop) {
    std::shared_ptr<Flight> joined;
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        const Instant now = state_->settings.clock->monotonicNow();
        if (state_->document && state_->loadedAt &&
            now - *state_->loadedAt < state_->settings.cacheLifetime) {
            return state_->document;
        }
        if (state_->flight) {
            joined = state_->flight;
        } else if (state_->lastError && state_->failedAt &&
                   now - *state_->failedAt < state_->settings.failureLifetime) {
            std::rethrow_exception(state_->lastError);
        } else {
            joined = std::make_shared<Flight>();
            state_->flight = joined;
            start = true;
        }
    }
    if (start) {
        // Submitted outside the lock: a pool that refuses the task destroys its captures at once,
        // and the settler then takes the lock.
        auto settler = std::make_shared<Settler>(state_, joined);
        Task<void> task = state_->settings.pool->submit(
            [settler](std::stop_token token) { settler->run(std::move(token)); });
        std::lock_guard lock(state_->mutex);
        state_->task = std::move(task);
    }

    std::unique_lock lock(state_->mutex);
    {
        TaskPool::BlockingScope blocking;
        state_->settled.wait(lock, stop, [&] { return joined->done; });
    }
    if (!joined->done) {
        throw CancelledError();
    }
    if (joined->error) {
        std::rethrow_exception(joined->error);
    }
    return joined->document;
}

void decodeSignedJson(const Bytes& bytes, const std::function<void(const nlohmann::json&)>& read) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw JsonDecodeError("", "the document is not JSON", e.what());
    }
    try {
        read(json);
    } catch (const nlohmann::json::exception& e) {
        throw JsonDecodeError("", "the document could not be read", e.what());
    }
}

}  // namespace quellmark::detail
