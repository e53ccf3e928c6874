#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"

#include "QuellmarkCore/support/CoalescedLoad.hpp"

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"
#include "QuellmarkCore/support/ErrorText.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <nlohmann/json.hpp>

#include <variant>

namespace quellmark::detail {
namespace {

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

// One attempt: both fetches at once, then the decision, the signature and the decoding.
SignedDocumentLoaderCore::Decoded loadSignedOnce(const SignedDocumentLoaderCore::Settings& settings,
                                                 const SignedDocumentLoaderCore::Decoder& decoder,
                                                 std::stop_token stop) {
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

// Every failed load is logged once (a refused signature as an error); a success runs the
// builder's action.
void reportSignedLoad(const SignedDocumentLoaderCore::Settings& settings,
                      const std::exception_ptr& error) {
    if (error) {
        if (isCancellation(error)) {
            // Only the loader's own end cancels a load; nobody is left to tell.
        } else if (isSignatureFailure(error)) {
            Log::security().error("signed document {} was refused: {}",
                                  settings.documentURL.string(), describeError(error));
        } else {
            Log::engine().notice("signed document {} could not be loaded: {}",
                                 settings.documentURL.string(), describeError(error));
        }
    } else if (settings.onLoaded) {
        try {
            settings.onLoaded();
        } catch (const std::exception& e) {
            Log::engine().error("the action after loading {} failed: {}",
                                settings.documentURL.string(), e.what());
        }
    }
}

SignedDocumentLoaderCore::Settings completed(SignedDocumentLoaderCore::Settings settings) {
    if (!settings.clock) {
        settings.clock = Clock::system();
    }
    if (!settings.pool) {
        settings.pool = &TaskPool::shared();
    }
    return settings;
}

CoalescedLoad::Settings loadSettings(const SignedDocumentLoaderCore::Settings& settings) {
    CoalescedLoad::Settings load;
    load.cacheLifetime = settings.cacheLifetime;
    load.failureLifetime = settings.failureLifetime;
    load.clock = settings.clock;
    load.pool = settings.pool;
    return load;
}

}  // namespace

struct SignedDocumentLoaderCore::State {
    State(Settings s, Decoder d)
        : settings(completed(std::move(s))),
          decoder(std::move(d)),
          load(
              loadSettings(settings),
              [this](std::stop_token stop) { return loadSignedOnce(settings, decoder, stop); },
              [this](const CoalescedLoad::Value&, const std::exception_ptr& error) {
                  reportSignedLoad(settings, error);
              }) {}

    const Settings settings;
    const Decoder decoder;
    CoalescedLoad load;  // last: its end joins a load that reads the fields above
};

SignedDocumentLoaderCore::SignedDocumentLoaderCore(Settings settings, Decoder decoder)
    : state_(std::make_shared<State>(std::move(settings), std::move(decoder))) {}

SignedDocumentLoaderCore::~SignedDocumentLoaderCore() = default;

SignedDocumentLoaderCore::Decoded SignedDocumentLoaderCore::load(std::stop_token stop) {
    return state_->load.load(std::move(stop));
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
