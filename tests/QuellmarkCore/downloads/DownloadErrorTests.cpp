#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/Downloader.hpp"

namespace quellmark {
namespace {

std::optional<std::string> secureFormOf(const std::string& text) {
    const auto secure = Downloader::secureVariant(*Url::parse(text));
    return secure ? std::optional<std::string>(secure->string()) : std::nullopt;
}

TEST(DownloaderAddressRuleTests, OnlyPlainHttpOnTheDefaultPortHasASecureForm) {
    struct Case {
        const char* address;
        std::optional<std::string> secure;
    };
    const Case cases[] = {
        {"HTTP://example.com/App.zip", "https://example.com/App.zip"},
        {"http://example.com:80/App.zip?x=1#f", "https://example.com/App.zip?x=1#f"},
        {"http://user@example.com/a", "https://user@example.com/a"},
        {"http://example.com:8080/App.zip", std::nullopt},
        {"http://example.com:443/App.zip", std::nullopt},
        {"https://example.com/App.zip", std::nullopt},
        {"ftp://example.com/App.zip", std::nullopt},
        {"file:///tmp/App.zip", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secureFormOf(c.address), c.secure) << c.address;
    }
}

TEST(DownloaderAddressRuleTests, FailedAttemptsAreReadOnlyWhenNothingAnswered) {
    struct Case {
        URLErrorKind error;
        bool didNotAnswer;
    };
    const Case cases[] = {
        {URLErrorKind::cannotFindHost, true},      {URLErrorKind::cannotConnectToHost, true},
        {URLErrorKind::dnsLookupFailed, true},     {URLErrorKind::unsupportedURL, true},
        {URLErrorKind::timedOut, false},           {URLErrorKind::secureConnectionFailed, false},
        {URLErrorKind::networkConnectionLost, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Downloader::addressDidNotAnswer(c.error, false), c.didNotAnswer)
            << urlErrorKindName(c.error);
        EXPECT_FALSE(Downloader::addressDidNotAnswer(c.error, true)) << urlErrorKindName(c.error);
        EXPECT_TRUE(Downloader::showsNoSecureVariant(c.error, false)) << urlErrorKindName(c.error);
        EXPECT_FALSE(Downloader::showsNoSecureVariant(c.error, true)) << urlErrorKindName(c.error);
    }
}

TEST(DownloadErrorTests, EqualityComparesCaseAndPayloadAndTheLogNamesBoth) {
    EXPECT_EQ(DownloadError::badStatus(404), DownloadError::badStatus(404));
    EXPECT_FALSE(DownloadError::badStatus(404) == DownloadError::badStatus(0));
    EXPECT_EQ(DownloadError::insecureTransport("a.example", true),
              DownloadError::insecureTransport("a.example", true));
    EXPECT_FALSE(DownloadError::insecureTransport("a.example", true) ==
                 DownloadError::insecureTransport("a.example", false));
    EXPECT_FALSE(DownloadError::insecureTransport(std::nullopt, false) ==
                 DownloadError::insecureTransport("", false));
    EXPECT_FALSE(DownloadError::plain(DownloadErrorKind::checksumMismatch) ==
                 DownloadError::plain(DownloadErrorKind::signatureInvalid));
    EXPECT_STREQ(DownloadError::plain(DownloadErrorKind::checksumMismatch).what(),
                 "checksumMismatch");
    EXPECT_STREQ(DownloadError::badStatus(404).what(), "badStatus(404)");
    EXPECT_STREQ(DownloadError::insecureTransport("a.example", true).what(),
                 "insecureTransport(host: a.example, secureAttempted: true)");
    EXPECT_THROW(DownloadError::plain(DownloadErrorKind::badStatus), std::invalid_argument);
}

TEST(DownloadErrorTests, SignatureFailuresDifferOnlyByWhatWasServed) {
    ServedFile served;
    served.etag = "\"abc\"";
    served.contentLength = 10;
    ServedFile other = served;
    other.etag = "W/\"abc\"";
    const SignatureFailure withServed(served);
    EXPECT_EQ(withServed, SignatureFailure(served));
    EXPECT_FALSE(withServed == SignatureFailure(other));
    EXPECT_FALSE(withServed == SignatureFailure(std::nullopt));
    EXPECT_EQ(SignatureFailure(std::nullopt), SignatureFailure(std::nullopt));
    EXPECT_EQ(withServed.description(), "signatureInvalid");
    EXPECT_STREQ(SignatureFailure(std::nullopt).what(), "signatureInvalid");
    EXPECT_EQ(withServed.error(), DownloadError::plain(DownloadErrorKind::signatureInvalid));
}

}  // namespace
}  // namespace quellmark
