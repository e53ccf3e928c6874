#include "QuellmarkCore/failures/FailureText.hpp"

#include <fmt/format.h>

#include <utility>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/UnpackFailure.hpp"
#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/TrustSentences.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark::FailureText {

namespace {

struct Wording {
    std::string friendly;
    std::optional<std::string> detail;
    std::optional<std::string> nextStep;
};

/// A sentence around one or two values, translated as one text; a translation that does not
/// format falls back to the English one.
template <class... Values>
std::string interpolated(std::string_view english, const Values&... values) {
    try {
        return fmt::format(fmt::runtime(tr(english)), values...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), values...);
    }
}

std::optional<std::string> nonEmpty(std::string text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

bool isTrustFailure(URLErrorKind kind) {
    return kind == URLErrorKind::secureConnectionFailed ||
           kind == URLErrorKind::serverCertificateUntrusted;
}

/// The certificate's name as the error carries it; one of only spaces and tabs counts as none.
std::optional<std::string> peerCertificateName(const URLError& error) {
    const auto& name = error.peerCertificateName();
    if (!name || name->find_first_not_of(" \t") == std::string::npos) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> interceptionDetail(const std::optional<std::string>& peerName,
                                              const std::optional<std::string>& host) {
    if (host && !host->empty()) {
        if (peerName && !unicode::equalsIgnoringCase(*peerName, *host)) {
            return interpolated("The server presented a certificate issued to {}, not {}",
                                *peerName, *host);
        }
        return interpolated("The certificate presented for {} could not be verified", *host);
    }
    if (peerName) {
        return "The server presented a certificate issued to " + *peerName;
    }
    return std::nullopt;
}

Wording urlWording(const URLError& error) {
    const URLErrorKind kind = error.kind();
    const bool unreachable = Downloader::addressDidNotAnswer(kind, false);
    Wording out;
    if (kind == URLErrorKind::networkConnectionLost) {
        out = {tr("The connection dropped during the download"), std::nullopt,
               tr("Check your connection and press Update again")};
    } else if (kind == URLErrorKind::timedOut) {
        out = {tr("The download timed out"), std::nullopt,
               tr("Press Update again when the connection is steadier")};
    } else if (unreachable) {
        out.friendly = tr("Quellmark could not reach the download server");
        out.nextStep =
            kind == URLErrorKind::cannotFindHost || kind == URLErrorKind::dnsLookupFailed
                ? tr("This Mac's name lookup found no address for the download server. Check "
                     "whether a VPN, a DNS filter or a firewall app blocks that address for "
                     "Quellmark, then press Update again")
                : tr("Check whether something on this Mac, such as an entry in /etc/hosts, "
                     "points that download address somewhere else");
    } else if (isTrustFailure(kind)) {
        out = {tr("The secure connection to the download server could not be trusted"),
               interceptionDetail(peerCertificateName(error), error.failingHost()),
               tr("Something on this network is intercepting the connection. Try another "
                  "network or a VPN, then press Update again")};
    } else {
        out = {tr("The download did not finish"), std::nullopt, tr("Press Update again")};
    }
    return out;
}

Wording downloadWording(const DownloadError& error) {
    const std::string ownPage = tr("Update this app from the developer's own download page");
    switch (error.kind()) {
        case DownloadErrorKind::insecureTransport: {
            std::optional<std::string> detail;
            if (error.host() && !error.host()->empty()) {
                detail = error.secureAttempted()
                             ? interpolated("{} offered the download over plain http, and the "
                                            "same address did not serve it over https",
                                            *error.host())
                             : interpolated("{} offered the download over plain http",
                                            *error.host());
            }
            return {tr("The download would not have been sent over a secure connection"),
                    std::move(detail), ownPage};
        }
        case DownloadErrorKind::badStatus:
            if (error.status() == 401 || error.status() == 403) {
                return {tr("The developer's server refused the download"), std::nullopt,
                        tr("Try again later, or open the developer's download page")};
            }
            if (error.status() == 404 || error.status() == 410) {
                return {tr("The developer's download link no longer works"), std::nullopt,
                        tr("Open the developer's download page, and report this so the source "
                           "can be fixed")};
            }
            return {tr("The developer's download server had a problem"), std::nullopt,
                    tr("Try again later, or open the developer's download page")};
        case DownloadErrorKind::noDownloadURL:
            return {tr("This source published no download"), std::nullopt,
                    tr("Open the developer's download page for this release")};
        case DownloadErrorKind::unsafeResponse:
            return {tr("The link led to a web page rather than an app"), std::nullopt, ownPage};
        case DownloadErrorKind::checksumMismatch:
            return {tr("The download did not arrive intact"), std::nullopt,
                    tr("Press Update again. If it keeps failing, the developer's file has "
                       "changed and Quellmark will offer it once the source catches up")};
        case DownloadErrorKind::signatureInvalid:
            return {tr("The developer's download fails the signature check the app's own "
                       "updater runs"),
                    std::nullopt,
                    tr("Updating from inside the app fails the same way until the developer "
                       "fixes this release. Install it from the developer's own download page")};
        case DownloadErrorKind::signatureMissing:
            return {tr("The developer signs this app's updates, but this download carries no "
                       "signature"),
                    std::nullopt, ownPage};
        case DownloadErrorKind::missingIntegrity:
            return {tr("Quellmark could not confirm this download is genuine"), std::nullopt,
                    ownPage};
        case DownloadErrorKind::insufficientDiskSpace:
            break;
    }
    return {tr("There is not enough free disk space"), std::nullopt,
            tr("Free up some space and press Update again")};
}

Wording extractWording(const ExtractError& error) {
    const std::string fromTheDeveloper = tr("Download this update from the developer instead");
    switch (error.kind()) {
        case ExtractErrorKind::unsupportedFormat:
            return {tr("Quellmark cannot open this download's format"), std::nullopt,
                    fromTheDeveloper};
        case ExtractErrorKind::noAppFound:
            return {tr("The download did not contain an app or an installer"), std::nullopt,
                    fromTheDeveloper};
        case ExtractErrorKind::licenseAgreementRequired:
            return {tr("The disk image asks you to accept a license first"), std::nullopt,
                    tr("Open the disk image yourself, accept the license, and drag the app "
                       "across")};
        case ExtractErrorKind::ambiguousBuild:
            return {tr("The download holds several builds of this app, and Quellmark could not "
                       "tell which one is yours"),
                    std::nullopt, tr("Install the build you use from the developer's page")};
        case ExtractErrorKind::toolFailed:
            break;
    }
    const auto detail = unpack_failure::detail(error.text());
    switch (unpack_failure::reading(error.text())) {
        case UnpackFailure::diskFull: {
            Wording out = downloadWording(
                DownloadError::plain(DownloadErrorKind::insufficientDiskSpace));
            out.detail = detail;
            return out;
        }
        case UnpackFailure::diskImageBusy:
            return {tr("This Mac could not open the disk image just now"), detail,
                    tr("Press Update again in a few minutes. If every disk image keeps failing, "
                       "restart the Mac and try again")};
        case UnpackFailure::refusedByMacOS:
            return {tr("Something on this Mac stopped Quellmark from unpacking the download"),
                    detail,
                    tr("Check whether security software on this Mac is blocking Quellmark, then "
                       "press Update again")};
        case UnpackFailure::mountRefused:
            return {tr("This Mac refused to open the disk image"), detail,
                    tr("Check whether security software or a device management profile on this "
                       "Mac blocks disk images, then press Update again")};
        case UnpackFailure::archive:
            break;
    }
    return {tr("The download could not be unpacked"), detail, fromTheDeveloper};
}

Wording swapWording(const PrivilegedSwapError& error) {
    switch (error.kind()) {
        case PrivilegedSwapErrorKind::invalidVersionBaseline:
            return {error.message(), std::nullopt, std::nullopt};  // root's own text, as it is
        case PrivilegedSwapErrorKind::notAuthorized:
            return {tr("The administrator password was not accepted"), std::nullopt,
                    std::nullopt};
        case PrivilegedSwapErrorKind::scriptFailed:
            return {tr("Quellmark's installer could not complete the change"),
                    nonEmpty(unicode::trimWhitespaceAndNewlines(error.message())), std::nullopt};
        case PrivilegedSwapErrorKind::backupFailed:
            return {tr("Quellmark could not back up the installed copy, so it left the app as it "
                       "was"),
                    nonEmpty(unicode::trimWhitespaceAndNewlines(error.message())),
                    readBackupRefusal(error.message()) == BackupRefusal::unreadable
                        ? tr("Your account is not allowed to read some files in the installed "
                             "app, so Quellmark cannot copy it. Switch off backups in "
                             "Quellmark's Storage settings and press Update again, or reinstall "
                             "the app from the developer's download")
                        : tr("Free up space on the disk that holds Quellmark's backups, or "
                             "switch off backups in Quellmark's Storage settings, then press "
                             "Update again")};
        case PrivilegedSwapErrorKind::cancelled:
            return {tr("The administrator prompt was dismissed"), std::nullopt, std::nullopt};
        case PrivilegedSwapErrorKind::unsignedPayload:
            break;
    }
    return {tr("This download is not signed by a developer this Mac can verify"), std::nullopt,
            std::nullopt};
}

Wording fallback() { return {tr("The update could not be completed"), std::nullopt, std::nullopt}; }

Wording wordingOf(const std::exception_ptr& error);

Wording wordingOf(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const PrivilegedSwapEntryRefusal*>(&error)) {
        return wordingOf(refusal->error());
    }
    if (dynamic_cast<const SignatureFailure*>(&error) != nullptr) {
        return downloadWording(DownloadError::plain(DownloadErrorKind::signatureInvalid));
    }
    if (const auto* url = dynamic_cast<const URLError*>(&error)) {
        return urlWording(*url);
    }
    if (const auto* download = dynamic_cast<const DownloadError*>(&error)) {
        return downloadWording(*download);
    }
    if (const auto* extract = dynamic_cast<const ExtractError*>(&error)) {
        return extractWording(*extract);
    }
    if (const auto* swap = dynamic_cast<const PrivilegedSwapError*>(&error)) {
        return swapWording(*swap);
    }
    if (const auto* interruption = dynamic_cast<const InstallInterruption*>(&error)) {
        return {interruption->sentence(), std::nullopt,
                interruption->kind() == InstallInterruptionKind::overran
                    ? std::optional<std::string>(tr("Press Update again"))
                    : std::nullopt};
    }
    return fallback();
}

Wording wordingOf(const std::exception_ptr& error) {
    if (!error) {
        return fallback();
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return wordingOf(thrown);
    } catch (...) {
        return fallback();
    }
}

}  // namespace

std::string friendly(const std::exception& error) { return wordingOf(error).friendly; }
std::optional<std::string> detail(const std::exception& error) { return wordingOf(error).detail; }
std::optional<std::string> nextStep(const std::exception& error) {
    return wordingOf(error).nextStep;
}

std::string friendly(const std::exception_ptr& error) { return wordingOf(error).friendly; }
std::optional<std::string> detail(const std::exception_ptr& error) {
    return wordingOf(error).detail;
}
std::optional<std::string> nextStep(const std::exception_ptr& error) {
    return wordingOf(error).nextStep;
}

std::string gatekeeperAloneRefused(bool sameDeveloper) {
    return trust_sentences::gatekeeperAloneRefused(sameDeveloper);
}

const std::string& replacementTrustFailure() { return trust_sentences::replacementTrustFailure(); }

}  // namespace quellmark::FailureText
