#pragma once
// A signed-document loader over a real caching client and a loopback server, with a key pair made
// for the test and a manual clock. The loader takes any address it is given, so plain HTTP serves
// here: TLS handshakes on a loaded machine would only add failures that are not the loader's.

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"
#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastsDocument.hpp"
#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quellmark::testing {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
inline std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

using KeyPair = Ed25519KeyPair;

struct SignedDocumentFixture : ::testing::Test {
    static constexpr const char* kDocumentPath = "/signed/appcasts.json";
    static constexpr const char* kSignaturePath = "/signed/appcasts.json.sig";
    static constexpr const char* kDocument =
        R"({"byToken": {"tool": "https://example.com/tool/appcast.xml"}, "byAppcast": {}})";

    TestHttpServer server;
    TempDir dir;
    KeyPair keys = KeyPair::make();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<CachingHTTPClient> client = makeClient();
    std::atomic<int> loadedCalls{0};

    std::shared_ptr<CachingHTTPClient> makeClient() {
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>();
        // The loader's own behaviour is under test: no stored answer stands in for a failure.
        options.maximumStaleAge = std::chrono::seconds(0);
        return std::make_shared<CachingHTTPClient>(options);
    }

    Url url(std::string_view path) const { return *Url::parse(server.url(path)); }

    std::string signatureOf(std::string_view document) const {
        return textOf(keys.sign(document));
    }

    /// Serves the document and its correct signature.
    void serveSigned(std::string_view document = kDocument) {
        server.get(kDocumentPath).body(std::string(document));
        server.get(kSignaturePath).body(signatureOf(document));
    }

    std::shared_ptr<SignedDocumentLoader<AppcastsDocument>> makeLoader(
        std::optional<Bytes> publicKey = std::nullopt) {
        SignedDocumentLoader<AppcastsDocument>::Settings settings;
        settings.client = client;
        settings.documentURL = url(kDocumentPath);
        settings.signatureURL = CuratedSigning::signatureURL(settings.documentURL);
        settings.publicKey = publicKey.value_or(keys.publicKey);
        settings.cacheLifetime = kSignedDocumentCacheLifetime;
        settings.failureLifetime = kSignedDocumentFailureLifetime;
        settings.onLoaded = [this] { ++loadedCalls; };
        settings.clock = clock;
        return std::make_shared<SignedDocumentLoader<AppcastsDocument>>(std::move(settings));
    }

    std::size_t documentFetches() const { return server.requestsTo("GET", kDocumentPath).size(); }
    std::size_t signatureFetches() const { return server.requestsTo("GET", kSignaturePath).size(); }
};

}  // namespace quellmark::testing
