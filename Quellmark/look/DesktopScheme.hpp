#pragma once
// Which side the desktop draws in. Qt 6.4 has no colour-scheme call, so the desktop portal's
// "color-scheme" setting is read over D-Bus (and followed while the program runs); without a
// portal, or when it states no preference, the desktop palette's window colour decides.
//
// Thread contract: GUI thread only. Nothing waits: the first reading is asked asynchronously and
// its answer (at most `readTimeout` later) arrives through the event loop; until then the palette
// decides, and an answer that moves the side is reported through `onChange`.

#include "QuellmarkCore/look/LookTokens.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDBusVariant;

namespace quellmark {

class DesktopScheme final : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds readTimeout{500};

    /// `busAddress`: the bus the portal is asked on; the session bus when absent.
    DesktopScheme(QPalette desktopPalette, std::optional<std::string> busAddress = std::nullopt);
    ~DesktopScheme() override;

    LookAppearance side() const;
    std::optional<std::uint32_t> portalPreference() const { return preference_; }
    /// The first reading has been answered (or failed, or timed out).
    bool firstReadingDone() const { return firstReadingDone_; }

    /// Called with the new side when the first reading or a change the portal reports moves it.
    std::function<void(LookAppearance)> onChange;

  private Q_SLOTS:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

  private:
    void applyPreference(std::optional<std::uint32_t> preference);

    double lightness_;
    std::optional<std::uint32_t> preference_;
    bool firstReadingDone_ = false;
    QString privateBusName_;
    QDBusConnection bus_{QString()};
};

}  // namespace quellmark
