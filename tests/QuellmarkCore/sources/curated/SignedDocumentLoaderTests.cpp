#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "tests/QuellmarkCore/sources/curated/SignedDocumentFixture.hpp"

#include <openssl/evp.h>

#include <future>
#include <mutex>
#include <thread>

namespace quellmark::testing {
namespace {

using namespace std::chrono_literals;

enum class Expect { document, notPublished, badSignature, status, keyError, decodeError };

struct LoaderRow {
    const char* name;
    std::function<void(SignedDocumentFixture&)> script;
    Expect expect;
    int status = 0;
    std::size_t publicKeyBytes = 32;  // a shorter key is the configured key cut short
};

std::string base64(const std::string& raw) {
    std::string text(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(raw.data()),
                                  static_cast<int>(raw.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void serveDocument(SignedDocumentFixture& f, std::string body) {
    f.server.get(SignedDocumentFixture::kDocumentPath).body(std::move(body));
}
void serveSignature(SignedDocumentFixture& f, std::string body) {
    f.server.get(SignedDocumentFixture::kSignaturePath).body(std::move(body));
}
void answerDocument(SignedDocumentFixture& f, int status) {
    f.server.get(SignedDocumentFixture::kDocumentPath).status(status);
}
void answerSignature(SignedDocumentFixture& f, int status) {
    f.server.get(SignedDocumentFixture::kSignaturePath).status(status);
}
std::string validSignature(SignedDocumentFixture& f) {
    return f.signatureOf(SignedDocumentFixture::kDocument);
}

const LoaderRow kLoaderRows[] = {
    {"SignedDocument", [](auto& f) { f.serveSigned(); }, Expect::document},
    {"BothAbsent",
     [](auto& f) {
         answerDocument(f, 404);
         answerSignature(f, 410);
     },
     Expect::notPublished},
    {"SignatureWithoutDocument",
     [](auto& f) {
         answerDocument(f, 404);
         serveSignature(f, validSignature(f));
     },
     Expect::badSignature},
    {"DocumentWithoutSignature",
     [](auto& f) {
         serveDocument(f, SignedDocumentFixture::kDocument);
         answerSignature(f, 404);
     },
     Expect::badSignature},
    {"DocumentFailsSignatureAbsent",
     [](auto& f) {
         answerDocument(f, 500);
         answerSignature(f, 404);
     },
     Expect::status, 500},
    {"DocumentFoundSignatureFails",
     [](auto& f) {
         serveDocument(f, SignedDocumentFixture::kDocument);
         answerSignature(f, 503);
     },
     Expect::status, 503},
    {"BothFailDocumentWins",
     [](auto& f) {
         answerDocument(f, 500);
         answerSignature(f, 503);
     },
     Expect::status, 500},
    {"DocumentAbsentSignatureFails",
     [](auto& f) {
         answerDocument(f, 410);
         answerSignature(f, 502);
     },
     Expect::status, 502},
    {"OneDocumentByteFlipped",
     [](auto& f) {
         std::string changed = SignedDocumentFixture::kDocument;
         changed[changed.find("tool")] ^= 0x20;  // "Tool"
         serveDocument(f, changed);
         serveSignature(f, validSignature(f));
     },
     Expect::badSignature},
    {"OneSignatureByteFlipped",
     [](auto& f) {
         std::string signature = validSignature(f);
         signature[10] = static_cast<char>(signature[10] ^ 0x01);
         serveDocument(f, SignedDocumentFixture::kDocument);
         serveSignature(f, signature);
     },
     Expect::badSignature},
    {"Signature63Bytes",
     [](auto& f) {
         serveDocument(f, SignedDocumentFixture::kDocument);
         serveSignature(f, validSignature(f).substr(0, 63));
     },
     Expect::badSignature},
    {"Signature65Bytes",
     [](auto& f) {
         serveDocument(f, SignedDocumentFixture::kDocument);
         serveSignature(f, validSignature(f) + "\n");
     },
     Expect::badSignature},
    {"SignatureAsBase64Text",
     [](auto& f) {
         serveDocument(f, SignedDocumentFixture::kDocument);
         serveSignature(f, base64(validSignature(f)));
     },
     Expect::badSignature},
    {"PublicKeyOf31Bytes", [](auto& f) { f.serveSigned(); }, Expect::keyError, 0, 31},
    {"VerifiedButMissingAKey", [](auto& f) { f.serveSigned(R"({"byToken": {}})"); },
     Expect::decodeError},
    {"VerifiedButNotJSON", [](auto& f) { f.serveSigned("not json"); }, Expect::decodeError},
};

class LoaderTable : public SignedDocumentFixture,
                    public ::testing::WithParamInterface<LoaderRow> {};

TEST_P(LoaderTable, FetchesVerifiesAndDecodes) {
    const LoaderRow& row = GetParam();
    row.script(*this);
    Bytes key = keys.publicKey;
    key.resize(row.publicKeyBytes);
    auto loader = makeLoader(key);

    // Twice: the second call is answered from memory or by the remembered failure.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call == 0 ? "first call" : "second call");
        try {
            auto document = loader->load();
            ASSERT_EQ(row.expect, Expect::document) << "a document was served";
            EXPECT_EQ(document->byToken.at("tool").rfind("https://example.com/tool/", 0), 0u);
        } catch (const CuratedFeedError& error) {
            const auto expected = row.expect == Expect::notPublished
                                      ? CuratedFeedErrorKind::notPublished
                                      : CuratedFeedErrorKind::badSignature;
            EXPECT_TRUE(row.expect == Expect::notPublished || row.expect == Expect::badSignature)
                << error.what();
            EXPECT_EQ(error.kind(), expected);
        } catch (const HTTPError& error) {
            ASSERT_EQ(row.expect, Expect::status) << error.what();
            EXPECT_EQ(error.kind(), HTTPErrorKind::status);
            EXPECT_EQ(error.statusCode(), row.status);
        } catch (const Ed25519KeyError& error) {
            EXPECT_EQ(row.expect, Expect::keyError) << error.what();
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(row.expect, Expect::decodeError) << error.what();
        }
    }
    EXPECT_EQ(documentFetches(), 1u);
    EXPECT_EQ(signatureFetches(), 1u);
    EXPECT_EQ(loadedCalls, row.expect == Expect::document ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoaderTable, ::testing::ValuesIn(kLoaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

using SignedDocumentLoaderTest = SignedDocumentFixture;

TEST_F(SignedDocumentLoaderTest, ServesFromMemoryUntilTheCacheLifetimeEnds) {
    serveSigned();
    auto loader = makeLoader();
    const auto first = loader->load();

    clock->advance(21'599s);
    EXPECT_EQ(loader->load(), first);
    EXPECT_EQ(documentFetches(), 1u);

    clock->advance(1s);
    const auto second = loader->load();
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(documentFetches(), 2u);
    EXPECT_EQ(signatureFetches(), 2u);
    EXPECT_EQ(loadedCalls, 2);
}

TEST_F(SignedDocumentLoaderTest, RepeatsAFailureFor60SecondsThenAsksAgain) {
    answerDocument(*this, 500);
    answerSignature(*this, 404);
    auto loader = makeLoader();
    EXPECT_THROW(loader->load(), HTTPError);

    clock->advance(59s);
    const HTTPError* firstThrown = nullptr;
    try {
        loader->load();
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.statusCode(), 500);
        firstThrown = &error;
    }
    ASSERT_NE(firstThrown, nullptr);
    EXPECT_EQ(documentFetches(), 1u);

    clock->advance(1s);
    serveSigned();
    EXPECT_EQ(loader->load()->byToken.size(), 1u);
    EXPECT_EQ(documentFetches(), 2u);
    EXPECT_EQ(loadedCalls, 1);
}

TEST_F(SignedDocumentLoaderTest, AFailedReloadNeverServesTheOldDocument) {
    serveSigned();
    auto loader = makeLoader();
    loader->load();

    clock->advance(21'600s);
    answerDocument(*this, 500);
    EXPECT_THROW(loader->load(), HTTPError);
    clock->advance(30s);
    EXPECT_THROW(loader->load(), HTTPError);
    EXPECT_EQ(documentFetches(), 2u);

    clock->advance(30s);
    const std::string newer =
        R"({"byToken": {"tool": "https://example.com/tool/new.xml"}, "byAppcast": {}})";
    serveSigned(newer);
    EXPECT_EQ(loader->load()->byToken.at("tool"), "https://example.com/tool/new.xml");
    // The failure is cleared: the new document is served from memory.
    EXPECT_NO_THROW(loader->load());
    EXPECT_EQ(documentFetches(), 3u);
    EXPECT_EQ(loadedCalls, 2);
}

void expectOneFetchForTenCallers(SignedDocumentFixture& f, bool succeeds) {
    auto loader = f.makeLoader();
    std::vector<std::future<std::shared_ptr<const AppcastsDocument>>> callers;
    for (int i = 0; i < 10; ++i) {
        callers.push_back(std::async(std::launch::async, [&] { return loader->load(); }));
    }
    std::set<const void*> answers;
    for (auto& caller : callers) {
        try {
            answers.insert(caller.get().get());
            EXPECT_TRUE(succeeds);
        } catch (const CuratedFeedError& error) {
            EXPECT_FALSE(succeeds);
            EXPECT_EQ(error.kind(), CuratedFeedErrorKind::badSignature);
            answers.insert(nullptr);
        }
    }
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(f.documentFetches(), 1u);
    EXPECT_EQ(f.signatureFetches(), 1u);
    EXPECT_EQ(f.loadedCalls, succeeds ? 1 : 0);
}

TEST_F(SignedDocumentLoaderTest, ConcurrentCallersShareOneFetchPair) {
    server.get(kDocumentPath).body(kDocument).delay(300ms);
    server.get(kSignaturePath).body(signatureOf(kDocument));
    expectOneFetchForTenCallers(*this, true);
}

TEST_F(SignedDocumentLoaderTest, ConcurrentCallersShareOneFailure) {
    server.get(kDocumentPath).body(kDocument).delay(300ms);
    answerSignature(*this, 404);
    expectOneFetchForTenCallers(*this, false);
}

// The document route holds its answer until released, so a load stays in flight.
struct HeldDocument {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    void script(SignedDocumentFixture& f) {
        f.server.get(SignedDocumentFixture::kDocumentPath)
            .body(SignedDocumentFixture::kDocument)
            .handler([gate = released](const RecordedRequest&, HttpReply&) { gate.wait_for(30s); });
        f.server.get(SignedDocumentFixture::kSignaturePath)
            .body(f.signatureOf(SignedDocumentFixture::kDocument));
    }
};

void waitForDocumentRequest(SignedDocumentFixture& f) {
    ASSERT_TRUE(f.server.waitForRequest("GET", SignedDocumentFixture::kDocumentPath));
    ASSERT_EQ(f.documentFetches(), 1u);
}

TEST_F(SignedDocumentLoaderTest, ACancelledCallerLeavesTheSharedLoadRunning) {
    HeldDocument held;
    held.script(*this);
    auto loader = makeLoader();

    std::stop_source stop;
    auto cancelled = std::async(std::launch::async, [&] { return loader->load(stop.get_token()); });
    waitForDocumentRequest(*this);
    stop.request_stop();
    ASSERT_EQ(cancelled.wait_for(30s), std::future_status::ready);
    EXPECT_THROW(cancelled.get(), CancelledError);

    auto later = std::async(std::launch::async, [&] { return loader->load(); });
    held.release.set_value();
    EXPECT_EQ(later.get()->byToken.size(), 1u);
    EXPECT_EQ(documentFetches(), 1u);
    EXPECT_EQ(loadedCalls, 1);
}

TEST_F(SignedDocumentLoaderTest, DestroyingTheLoaderEndsItsLoadWithoutCallingBack) {
    HeldDocument held;
    held.script(*this);
    auto loader = makeLoader();

    std::stop_source stop;
    auto caller = std::async(std::launch::async, [&] { return loader->load(stop.get_token()); });
    waitForDocumentRequest(*this);
    stop.request_stop();
    EXPECT_THROW(caller.get(), CancelledError);

    auto destroyed = std::async(std::launch::async, [&] { loader.reset(); });
    EXPECT_EQ(destroyed.wait_for(30s), std::future_status::ready)
        << "the destructor waited for the server instead of ending the load";
    held.release.set_value();
    destroyed.get();
    EXPECT_EQ(loadedCalls, 0);
}

TEST_F(SignedDocumentLoaderTest, ARefusedDocumentIsLoggedOncePerFailedLoad) {
    std::mutex mutex;
    std::vector<std::string> securityErrors;
    Log::setSink([&](const std::string& category, LogLevel level, const std::string& message) {
        std::lock_guard lock(mutex);
        if (category == Log::security().name() && level == LogLevel::error) {
            securityErrors.push_back(message);
        }
    });
    serveDocument(*this, std::string(kDocument) + " ");
    serveSignature(*this, signatureOf(kDocument));
    auto loader = makeLoader();
    EXPECT_THROW(loader->load(), CuratedFeedError);
    EXPECT_THROW(loader->load(), CuratedFeedError);
    Log::setSink({});

    ASSERT_EQ(securityErrors.size(), 1u);
    EXPECT_NE(securityErrors[0].find("appcasts.json"), std::string::npos) << securityErrors[0];
}

}  // namespace
}  // namespace quellmark::testing
