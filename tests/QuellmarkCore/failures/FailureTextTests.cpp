// The three lines of every failure family, as golden tables, and the unwrapping of refused
// entries and thrown pointers.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"

namespace quellmark {
namespace {

struct Golden {
    std::string name;
    std::exception_ptr error;
    std::string friendly;
    std::optional<std::string> detail;
    std::optional<std::string> nextStep;
};

template <class Error>
std::exception_ptr thrown(Error error) {
    return std::make_exception_ptr(std::move(error));
}

void expectGolden(const std::vector<Golden>& rows) {
    for (const auto& row : rows) {
        EXPECT_EQ(FailureText::friendly(row.error), row.friendly) << row.name;
        EXPECT_EQ(FailureText::detail(row.error), row.detail) << row.name;
        EXPECT_EQ(FailureText::nextStep(row.error), row.nextStep) << row.name;
        // The same answers from the thrown object itself.
        try {
            std::rethrow_exception(row.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(FailureText::friendly(error), row.friendly) << row.name;
            EXPECT_EQ(FailureText::detail(error), row.detail) << row.name;
            EXPECT_EQ(FailureText::nextStep(error), row.nextStep) << row.name;
        }
    }
}

URLError failureAt(URLErrorKind kind, std::optional<std::string> host,
                   std::optional<std::string> peer) {
    URLError error(kind, "library text");
    error.failingAt(std::move(host), std::move(peer));
    return error;
}

const std::string kDropped = "The connection dropped during the download";
const std::string kUnreachable = "Quellmark could not reach the download server";
const std::string kNameLookup =
    "This Mac's name lookup found no address for the download server. Check whether a VPN, a "
    "DNS filter or a firewall app blocks that address for Quellmark, then press Update again";
const std::string kHostsFile =
    "Check whether something on this Mac, such as an entry in /etc/hosts, points that download "
    "address somewhere else";
const std::string kUntrusted = "The secure connection to the download server could not be trusted";
const std::string kIntercepted =
    "Something on this network is intercepting the connection. Try another network or a VPN, "
    "then press Update again";
const std::string kOwnPage = "Update this app from the developer's own download page";
const std::string kNoSpace = "There is not enough free disk space";
const std::string kFreeUp = "Free up some space and press Update again";
const std::string kFromDeveloper = "Download this update from the developer instead";

TEST(FailureTextTest, TransportErrorsByKind) {
    expectGolden({
        {"lost", thrown(URLError(URLErrorKind::networkConnectionLost)), kDropped, std::nullopt,
         "Check your connection and press Update again"},
        {"timed out", thrown(URLError(URLErrorKind::timedOut)), "The download timed out",
         std::nullopt, "Press Update again when the connection is steadier"},
        {"dns", thrown(URLError(URLErrorKind::dnsLookupFailed)), kUnreachable, std::nullopt,
         kNameLookup},
        {"host", thrown(URLError(URLErrorKind::cannotFindHost)), kUnreachable, std::nullopt,
         kNameLookup},
        {"connect", thrown(URLError(URLErrorKind::cannotConnectToHost)), kUnreachable,
         std::nullopt, kHostsFile},
        {"bad url", thrown(URLError(URLErrorKind::unsupportedURL)), kUnreachable, std::nullopt,
         kHostsFile},
        {"other", thrown(URLError(URLErrorKind::badServerResponse)), "The download did not finish",
         std::nullopt, "Press Update again"},
        {"redirects", thrown(URLError(URLErrorKind::tooManyRedirects)),
         "The download did not finish", std::nullopt, "Press Update again"},
    });
}

TEST(FailureTextTest, AnUntrustedConnectionNamesTheCertificateItMet) {
    const auto untrusted = URLErrorKind::serverCertificateUntrusted;
    expectGolden({
        {"other name", thrown(failureAt(untrusted, "dl.example.com", "proxy.corp.example")),
         kUntrusted,
         "The server presented a certificate issued to proxy.corp.example, not dl.example.com",
         kIntercepted},
        {"same name, other case", thrown(failureAt(untrusted, "dl.example.com", "DL.Example.COM")),
         kUntrusted, "The certificate presented for dl.example.com could not be verified",
         kIntercepted},
        {"no name", thrown(failureAt(URLErrorKind::secureConnectionFailed, "dl.example.com",
                                     std::nullopt)),
         kUntrusted, "The certificate presented for dl.example.com could not be verified",
         kIntercepted},
        {"blank name", thrown(failureAt(untrusted, "dl.example.com", " \t ")), kUntrusted,
         "The certificate presented for dl.example.com could not be verified", kIntercepted},
        {"no host", thrown(failureAt(untrusted, std::nullopt, "proxy.corp.example")), kUntrusted,
         "The server presented a certificate issued to proxy.corp.example", kIntercepted},
        {"empty host", thrown(failureAt(untrusted, "", "proxy.corp.example")), kUntrusted,
         "The server presented a certificate issued to proxy.corp.example", kIntercepted},
        {"neither", thrown(URLError(untrusted)), kUntrusted, std::nullopt, kIntercepted},
    });
}

TEST(FailureTextTest, DownloadErrorsByCase) {
    const std::string laterOrPage = "Try again later, or open the developer's download page";
    const std::string signature =
        "The developer's download fails the signature check the app's own updater runs";
    const std::string signatureNext =
        "Updating from inside the app fails the same way until the developer fixes this "
        "release. Install it from the developer's own download page";
    const std::string insecure = "The download would not have been sent over a secure connection";
    expectGolden({
        {"insecure, tried https", thrown(DownloadError::insecureTransport("dl.example.com", true)),
         insecure,
         "dl.example.com offered the download over plain http, and the same address did not "
         "serve it over https",
         kOwnPage},
        {"insecure", thrown(DownloadError::insecureTransport("dl.example.com", false)), insecure,
         "dl.example.com offered the download over plain http", kOwnPage},
        {"insecure, empty host", thrown(DownloadError::insecureTransport("", true)), insecure,
         std::nullopt, kOwnPage},
        {"insecure, no host", thrown(DownloadError::insecureTransport(std::nullopt, true)),
         insecure, std::nullopt, kOwnPage},
        {"401", thrown(DownloadError::badStatus(401)),
         "The developer's server refused the download", std::nullopt, laterOrPage},
        {"403", thrown(DownloadError::badStatus(403)),
         "The developer's server refused the download", std::nullopt, laterOrPage},
        {"404", thrown(DownloadError::badStatus(404)),
         "The developer's download link no longer works", std::nullopt,
         "Open the developer's download page, and report this so the source can be fixed"},
        {"410", thrown(DownloadError::badStatus(410)),
         "The developer's download link no longer works", std::nullopt,
         "Open the developer's download page, and report this so the source can be fixed"},
        {"500", thrown(DownloadError::badStatus(500)),
         "The developer's download server had a problem", std::nullopt, laterOrPage},
        {"no url", thrown(DownloadError::plain(DownloadErrorKind::noDownloadURL)),
         "This source published no download", std::nullopt,
         "Open the developer's download page for this release"},
        {"web page", thrown(DownloadError::plain(DownloadErrorKind::unsafeResponse)),
         "The link led to a web page rather than an app", std::nullopt, kOwnPage},
        {"checksum", thrown(DownloadError::plain(DownloadErrorKind::checksumMismatch)),
         "The download did not arrive intact", std::nullopt,
         "Press Update again. If it keeps failing, the developer's file has changed and "
         "Quellmark will offer it once the source catches up"},
        {"signature", thrown(DownloadError::plain(DownloadErrorKind::signatureInvalid)),
         signature, std::nullopt, signatureNext},
        {"signature failure", thrown(SignatureFailure(std::nullopt)), signature, std::nullopt,
         signatureNext},
        {"signature missing", thrown(DownloadError::plain(DownloadErrorKind::signatureMissing)),
         "The developer signs this app's updates, but this download carries no signature",
         std::nullopt, kOwnPage},
        {"integrity", thrown(DownloadError::plain(DownloadErrorKind::missingIntegrity)),
         "Quellmark could not confirm this download is genuine", std::nullopt, kOwnPage},
        {"disk", thrown(DownloadError::plain(DownloadErrorKind::insufficientDiskSpace)), kNoSpace,
         std::nullopt, kFreeUp},
    });
}

TEST(FailureTextTest, UnpackErrorsByCaseAndByTheToolsText) {
    const std::string attach = "hdiutil attach -nobrowse /tmp/Editor.dmg\n";
    const std::string deprecation = "hdiutil: WARNING: -quiet is deprecated\n";
    expectGolden({
        {"format", thrown(ExtractError::unsupportedFormat()),
         "Quellmark cannot open this download's format", std::nullopt, kFromDeveloper},
        {"no app", thrown(ExtractError::noAppFound()),
         "The download did not contain an app or an installer", std::nullopt, kFromDeveloper},
        {"license", thrown(ExtractError::licenseAgreementRequired()),
         "The disk image asks you to accept a license first", std::nullopt,
         "Open the disk image yourself, accept the license, and drag the app across"},
        {"ambiguous", thrown(ExtractError::ambiguousBuild()),
         "The download holds several builds of this app, and Quellmark could not tell which one "
         "is yours",
         std::nullopt, "Install the build you use from the developer's page"},
        {"disk full", thrown(ExtractError::toolFailed("write: No Space Left On Device\n")),
         kNoSpace, "write: No Space Left On Device", kFreeUp},
        {"busy", thrown(ExtractError::toolFailed(attach + deprecation + "resource busy")),
         "This Mac could not open the disk image just now",
         "hdiutil attach -nobrowse /tmp/Editor.dmg\nresource busy",
         "Press Update again in a few minutes. If every disk image keeps failing, restart the "
         "Mac and try again"},
        {"refused", thrown(ExtractError::toolFailed("open: Operation not permitted")),
         "Something on this Mac stopped Quellmark from unpacking the download",
         "open: Operation not permitted",
         "Check whether security software on this Mac is blocking Quellmark, then press Update "
         "again"},
        {"mount refused",
         thrown(ExtractError::toolFailed(attach + "no mountable file systems, " +
                                         std::string(Extractor::refusedMountNote))),
         "This Mac refused to open the disk image",
         attach + "no mountable file systems, " + std::string(Extractor::refusedMountNote),
         "Check whether security software or a device management profile on this Mac blocks "
         "disk images, then press Update again"},
        {"archive", thrown(ExtractError::toolFailed("  unexpected end of archive \n")),
         "The download could not be unpacked", "unexpected end of archive", kFromDeveloper},
        {"archive, no text", thrown(ExtractError::toolFailed(deprecation)),
         "The download could not be unpacked", std::nullopt, kFromDeveloper},
    });
}

TEST(FailureTextTest, PrivilegedSwapErrorsAndRefusedEntries) {
    const std::string backup =
        "Quellmark could not back up the installed copy, so it left the app as it was";
    const std::string installer = "Quellmark's installer could not complete the change";
    expectGolden({
        {"baseline", thrown(PrivilegedSwapError::invalidVersionBaseline("Version 2.0 is newer")),
         "Version 2.0 is newer", std::nullopt, std::nullopt},
        {"password", thrown(PrivilegedSwapError::notAuthorized("denied")),
         "The administrator password was not accepted", std::nullopt, std::nullopt},
        {"script", thrown(PrivilegedSwapError::scriptFailed("\n  stage-payload: failed \n")),
         installer, "stage-payload: failed", std::nullopt},
        {"script, blank", thrown(PrivilegedSwapError::scriptFailed(" \n\t\n")), installer,
         std::nullopt, std::nullopt},
        {"backup, unreadable",
         thrown(PrivilegedSwapError::backupFailed("cp: Editor.app/x: Permission denied\n")), backup,
         "cp: Editor.app/x: Permission denied",
         "Your account is not allowed to read some files in the installed app, so Quellmark "
         "cannot copy it. Switch off backups in Quellmark's Storage settings and press Update "
         "again, or reinstall the app from the developer's download"},
        {"backup, other", thrown(PrivilegedSwapError::backupFailed("cp: write error")), backup,
         "cp: write error",
         "Free up space on the disk that holds Quellmark's backups, or switch off backups in "
         "Quellmark's Storage settings, then press Update again"},
        {"cancelled", thrown(PrivilegedSwapError::cancelled()),
         "The administrator prompt was dismissed", std::nullopt, std::nullopt},
        {"unsigned", thrown(PrivilegedSwapError::unsignedPayload()),
         "This download is not signed by a developer this Mac can verify", std::nullopt,
         std::nullopt},
        {"refused entry", thrown(PrivilegedSwap::EntryRefusal(
                              "com.example.Editor", thrown(PrivilegedSwapError::cancelled()))),
         "The administrator prompt was dismissed", std::nullopt, std::nullopt},
        {"refused entry, download",
         thrown(PrivilegedSwap::EntryRefusal("com.example.Editor",
                                             thrown(DownloadError::badStatus(404)))),
         "The developer's download link no longer works", std::nullopt,
         "Open the developer's download page, and report this so the source can be fixed"},
        {"refused entry, nothing", thrown(PrivilegedSwap::EntryRefusal("x", nullptr)),
         "The update could not be completed", std::nullopt, std::nullopt},
    });
}

TEST(FailureTextTest, InterruptionsAndEverythingElse) {
    const auto overran = InstallInterruption::overran(InstallChild::gatekeeper, 600);
    const std::string fallback = "The update could not be completed";
    expectGolden({
        {"overran", thrown(overran), overran.sentence(), std::nullopt, "Press Update again"},
        {"stopped", thrown(InstallInterruption::stopped()), "Cancelled", std::nullopt,
         std::nullopt},
        {"http", thrown(HTTPError::status(500)), fallback, std::nullopt, std::nullopt},
        {"cancelled", thrown(CancelledError()), fallback, std::nullopt, std::nullopt},
        {"runtime", thrown(std::runtime_error("x")), fallback, std::nullopt, std::nullopt},
        {"file", thrown(std::system_error(std::make_error_code(std::errc::io_error))), fallback,
         std::nullopt, std::nullopt},
    });
    EXPECT_EQ(FailureText::friendly(std::make_exception_ptr(42)), fallback);
    EXPECT_EQ(FailureText::friendly(std::exception_ptr()), fallback);
    EXPECT_EQ(FailureText::nextStep(std::exception_ptr()), std::nullopt);
}

TEST(FailureTextTest, TrustSentences) {
    EXPECT_EQ(FailureText::gatekeeperAloneRefused(true),
              "Gatekeeper, the check macOS runs on downloaded apps, refused this update, "
              "although it is signed by the same developer as your copy");
    EXPECT_EQ(FailureText::gatekeeperAloneRefused(false),
              "Gatekeeper, the check macOS runs on downloaded apps, refused this update");
    EXPECT_EQ(FailureText::replacementTrustFailure(),
              "The update does not meet Quellmark's code signature or notarization requirements");
}

}  // namespace
}  // namespace quellmark
