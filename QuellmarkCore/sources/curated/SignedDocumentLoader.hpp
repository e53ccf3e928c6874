#pragma once
// The one way the maker's signed JSON documents are read at run time.
//
// `load` answers from memory while the last verified document is younger than the cache
// lifetime; otherwise it joins the load already running; otherwise, within the failure lifetime
// after a failed load, it throws that same error again without asking the network; otherwise it
// starts one load on the pool: the document and its detached signature are fetched at once, the
// Ed25519 signature is verified over the exact bytes received, and the document is decoded.
//
// What a load throws (and then repeats until the failure lifetime has passed):
//   document fetch failed (anything but 404/410)      that error, whatever the signature did
//   both absent (404, 410 or no body)                 CuratedFeedError::notPublished
//   signature fetch failed                            that error
//   exactly one of the two absent                     CuratedFeedError::badSignature
//   public key not a raw Ed25519 key                  Ed25519KeyError
//   signature does not verify (any length but 64)     CuratedFeedError::badSignature
//   verified bytes do not decode                      JsonDecodeError
// A document that fails is never served; an older document is kept but not served again until a
// load succeeds. Every failed load is logged once (a failed signature as an error).
//
// Ages are measured on the injected clock's monotonic time. The public key is whatever the
// builder passes (the program's configured key); nothing here holds a key of its own.
//
// Thread contract: `load` may be called from any thread at once. One private mutex guards the
// cached document, the failure and the load in flight; it is never held while fetching or while
// calling `onLoaded`. The load runs as a pool task that holds only the shared state, so a caller
// whose stop is requested stops waiting (CancelledError) while the load runs on and its result is
// kept for later callers. `onLoaded` runs on the pool thread of the load, after the document is
// stored. The destructor cancels a load still running and waits for it.

#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/CoalescedLoad.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace quellmark {

/// How long every signed document is kept, and how long a failure is repeated, in the program.
inline constexpr std::chrono::duration<double> kSignedDocumentCacheLifetime =
    kSharedLoadCacheLifetime;
inline constexpr std::chrono::duration<double> kSignedDocumentFailureLifetime =
    kSharedLoadFailureLifetime;

namespace detail {

/// The untyped loader; `SignedDocumentLoader<Document>` only adds the decoding and the type.
class SignedDocumentLoaderCore {
  public:
    using Decoded = std::shared_ptr<const void>;
    /// Turns verified bytes into the document; throws the decoding error.
    using Decoder = std::function<Decoded(const Bytes&)>;

    struct Settings {
        std::shared_ptr<HTTPClient> client;
        Url documentURL;
        Url signatureURL;
        Bytes publicKey;  // raw, 32 bytes expected; checked at each load, not here
        std::chrono::duration<double> cacheLifetime;
        std::chrono::duration<double> failureLifetime;
        std::function<void()> onLoaded;  // may be empty
        std::shared_ptr<Clock> clock;    // null: the system clock
        TaskPool* pool = nullptr;        // null: the shared pool
    };

    SignedDocumentLoaderCore(Settings settings, Decoder decoder);
    ~SignedDocumentLoaderCore();
    SignedDocumentLoaderCore(const SignedDocumentLoaderCore&) = delete;
    SignedDocumentLoaderCore& operator=(const SignedDocumentLoaderCore&) = delete;

    Decoded load(std::stop_token stop);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

/// Parses `bytes` as JSON and hands the value to `read`; a parse failure, and a JSON library
/// error escaping `read`, become `JsonDecodeError`.
void decodeSignedJson(const Bytes& bytes, const std::function<void(const nlohmann::json&)>& read);

}  // namespace detail

/// A loader for one document type, decoded with its `from_json` (found by argument-dependent
/// look-up; the type must be default-constructible).
template <class Document>
class SignedDocumentLoader {
  public:
    using Settings = detail::SignedDocumentLoaderCore::Settings;

    explicit SignedDocumentLoader(Settings settings)
        : core_(std::move(settings),
                [](const Bytes& bytes) -> detail::SignedDocumentLoaderCore::Decoded {
                    auto document = std::make_shared<Document>();
                    detail::decodeSignedJson(
                        bytes, [&](const nlohmann::json& json) { from_json(json, *document); });
                    return document;
                }) {}

    /// The verified document, shared by every caller that receives it. Throws as the table at the
    /// top says; `CancelledError` when `stop` is requested while waiting.
    std::shared_ptr<const Document> load(std::stop_token stop = {}) {
        return std::static_pointer_cast<const Document>(core_.load(std::move(stop)));
    }

  private:
    detail::SignedDocumentLoaderCore core_;
};

}  // namespace quellmark
