#include "Quellmark/look/DesktopScheme.hpp"

#include "QuellmarkCore/look/LookColorTables.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QVariant>

#include <atomic>

namespace quellmark {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");

std::atomic<int> schemeConnections{0};

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The portal wraps the value in one or two variants, depending on its version.
std::optional<std::uint32_t> schemeOf(QVariant value) {
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>()) {
        return std::nullopt;  // not the portal's unsigned number: no preference
    }
    return value.toUInt();
}

}  // namespace

DesktopScheme::DesktopScheme(QPalette desktopPalette, std::optional<std::string> busAddress)
    : lightness_(desktopPalette.color(QPalette::Active, QPalette::Window).lightnessF()) {
    if (busAddress) {
        privateBusName_ = QStringLiteral("quellmark-scheme-%1").arg(schemeConnections.fetch_add(1));
        bus_ = QDBusConnection::connectToBus(QString::fromStdString(*busAddress), privateBusName_);
    } else {
        bus_ = QDBusConnection::sessionBus();
    }
    if (!bus_.isConnected()) {
        firstReadingDone_ = true;  // nothing to ask: the palette decides
        return;
    }
    // Subscribe before reading: a change between the two is then not lost, and the daemon has
    // taken the subscription once the read (sent after it on this connection) is answered. Only
    // the portal's own signals count, not one any other program sends on the same path.
    bus_.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    auto read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface,
                                               QStringLiteral("Read"));
    read << fromView(look_window_side::portalNamespace) << fromView(look_window_side::portalKey);
    // Asked without waiting: the answer comes back through the event loop (the portal may even
    // be served by this very thread, as in tests).
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(read, static_cast<int>(readTimeout.count())), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            firstReadingDone_ = true;
            const QDBusMessage reply = answered->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                applyPreference(schemeOf(reply.arguments().constFirst()));
            }
        });
}

DesktopScheme::~DesktopScheme() {
    if (bus_.isConnected()) {
        bus_.disconnect(portalService, portalPath, portalInterface,
                        QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    if (!privateBusName_.isEmpty()) {
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(privateBusName_);
    }
}

LookAppearance DesktopScheme::side() const {
    return look_window_side::fromDesktop(preference_, lightness_);
}

void DesktopScheme::settingChanged(const QString& space, const QString& key,
                                   const QDBusVariant& value) {
    if (space != fromView(look_window_side::portalNamespace) ||
        key != fromView(look_window_side::portalKey)) {
        return;
    }
    applyPreference(schemeOf(value.variant()));
}

void DesktopScheme::applyPreference(std::optional<std::uint32_t> preference) {
    const LookAppearance before = side();
    preference_ = preference;
    if (side() != before && onChange) {
        onChange(side());
    }
}

}  // namespace quellmark
