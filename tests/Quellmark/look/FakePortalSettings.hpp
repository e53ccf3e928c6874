#pragma once
// A test double of the look tests, in a header of its own so that Qt's moc reads it here and the
// test files can be joined.

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>

namespace quellmark::testing {

// Stands in for the desktop portal's settings on a private bus.
class FakePortalSettings final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
  public:
    std::atomic<uint> scheme = 0;
    std::atomic<bool> wrapTwice = true;  // older portals answer a variant inside a variant

  public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString& space, const QString& key) {
        if (space != QStringLiteral("org.freedesktop.appearance") ||
            key != QStringLiteral("color-scheme")) {
            return QDBusVariant(QVariant(QString()));
        }
        const QDBusVariant inner{QVariant::fromValue(scheme.load())};
        return wrapTwice ? QDBusVariant(QVariant::fromValue(inner)) : inner;
    }

  Q_SIGNALS:
    Q_SCRIPTABLE void SettingChanged(const QString& space, const QString& key,
                                     const QDBusVariant& value);
};

}  // namespace quellmark::testing
