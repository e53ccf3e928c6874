#include "Quellmark/platform/Opener.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <system_error>

namespace quellmark {
namespace {

Log& log() {
    return Log::category("opener");
}

// Store schemes name the App Store; nothing on this platform handles them.
constexpr std::array<std::string_view, 4> kStoreSchemes = {"macappstore", "itms-apps", "itms-appss",
                                                           "itms"};

constexpr int kFileManagerTimeoutMs = 5000;

enum class Verdict { web, store, refused };

struct Checked {
    Verdict verdict;
    std::string address;  // the normalised address to launch (web only)
    std::string why;      // for the log (refused only)
};

bool isSchemeCharacter(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
        return true;
    }
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool endsWithDesktopEntry(const QString& path) {
    return path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
}

Checked check(std::string_view raw) {
    // Feeds often carry a newline or spaces around an address; inside it, they are refused below.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!raw.empty() && isSpace(raw.front())) {
        raw.remove_prefix(1);
    }
    while (!raw.empty() && isSpace(raw.back())) {
        raw.remove_suffix(1);
    }
    if (raw.empty()) {
        return {Verdict::refused, {}, "empty address"};
    }
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) {
            return {Verdict::refused, {}, "space or control character in the address"};
        }
    }

    const auto colon = raw.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {Verdict::refused, {}, "no scheme"};
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(raw[i], i == 0)) {
            return {Verdict::refused, {}, "no scheme"};
        }
    }
    const std::string scheme = lowercased(raw.substr(0, colon));
    if (std::find(kStoreSchemes.begin(), kStoreSchemes.end(), scheme) != kStoreSchemes.end()) {
        return {Verdict::store, {}, {}};
    }
    if (scheme != "https" && scheme != "http") {
        return {Verdict::refused, {}, "scheme " + scheme};
    }

    const QUrl url(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return {Verdict::refused, {}, "malformed " + scheme + " address"};
    }
    if (endsWithDesktopEntry(url.path(QUrl::FullyDecoded))) {
        return {Verdict::refused, {}, "desktop entry target"};
    }
    return {Verdict::web, url.toString(QUrl::FullyEncoded).toStdString(), {}};
}

class DesktopLauncher final : public UrlLauncher {
  public:
    bool launch(const std::string& address) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
    }
};

std::atomic<int> connectionCounter{0};

}  // namespace

std::shared_ptr<UrlLauncher> UrlLauncher::desktop() {
    return std::make_shared<DesktopLauncher>();
}

struct Opener::Impl {
    std::shared_ptr<UrlLauncher> launcher;
    QString privateBusName;  // set when we opened a connection of our own
    QDBusConnection bus{QString()};
    QObject context;  // parent of pending file-manager calls; they die with the Opener

    RevealResult openFolder(const std::filesystem::path& item) {
        const auto folder = item.has_parent_path() ? item.parent_path() : item;
        const auto url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
        if (launcher->launch(url.toString(QUrl::FullyEncoded).toStdString())) {
            return RevealResult::openedFolder;
        }
        log().error("could not open the folder of an item to reveal");
        return RevealResult::failed;
    }
};

Opener::Opener(std::shared_ptr<UrlLauncher> launcher, std::optional<std::string> busAddress)
    : impl_(std::make_unique<Impl>()) {
    impl_->launcher = std::move(launcher);
    if (busAddress) {
        impl_->privateBusName =
            QStringLiteral("quellmark-opener-%1").arg(connectionCounter.fetch_add(1));
        impl_->bus = QDBusConnection::connectToBus(QString::fromStdString(*busAddress),
                                                   impl_->privateBusName);
    } else {
        impl_->bus = QDBusConnection::sessionBus();
    }
}

Opener::~Opener() {
    // Pending file-manager calls go first: they hold the bus connection closed below.
    qDeleteAll(impl_->context.findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    if (!impl_->privateBusName.isEmpty()) {
        impl_->bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(impl_->privateBusName);
    }
}

OpenResult Opener::open(std::string_view address) {
    const Checked checked = check(address);
    switch (checked.verdict) {
        case Verdict::refused:
            log().notice("refused to open an address: {}", checked.why);
            return OpenResult::refused;
        case Verdict::store:
            log().debug("no handler for a store address on this platform");
            return OpenResult::unavailable;
        case Verdict::web:
            break;
    }
    if (!impl_->launcher->launch(checked.address)) {
        log().error("the desktop could not open an address");
        return OpenResult::failed;
    }
    return OpenResult::opened;
}

void Opener::reveal(const std::filesystem::path& item, std::function<void(RevealResult)> done) {
    auto finish = [done = std::move(done)](RevealResult result) {
        if (done) {
            done(result);
        }
    };
    std::error_code error;
    const auto absolute = std::filesystem::absolute(item, error);
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(absolute, error))) {
        QMetaObject::invokeMethod(
            &impl_->context, [finish] { finish(RevealResult::notFound); }, Qt::QueuedConnection);
        return;
    }
    if (!impl_->bus.isConnected()) {
        log().info("no session bus: opening the item's folder instead");
        const auto result = impl_->openFolder(absolute);
        QMetaObject::invokeMethod(
            &impl_->context, [finish, result] { finish(result); }, Qt::QueuedConnection);
        return;
    }

    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("/org/freedesktop/FileManager1"),
                                                  QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("ShowItems"));
    const auto uri = QUrl::fromLocalFile(QString::fromStdString(absolute.string()));
    message << QStringList{uri.toString(QUrl::FullyEncoded)} << QString();

    auto* watcher = new QDBusPendingCallWatcher(
        impl_->bus.asyncCall(message, kFileManagerTimeoutMs), &impl_->context);
    Impl* impl = impl_.get();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &impl_->context,
                     [impl, absolute, finish](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (!call->isError()) {
                             finish(RevealResult::shownInFileManager);
                             return;
                         }
                         log().info("file manager did not answer ({}): opening the folder",
                                    call->error().name().toStdString());
                         finish(impl->openFolder(absolute));
                     });
}

}  // namespace quellmark
