#pragma once
// The public names of the desktop services that the fakes answer as: bus names, object paths,
// interfaces, and the numbers and words their properties carry. One place, so a wrong value is
// fixed once for every fake and every test that checks what the program sent.

namespace quellmark::testing::desktop {

// The standard property interface every service below uses for its properties.
namespace properties {
inline constexpr char kInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr char kChanged[] = "PropertiesChanged";
}  // namespace properties

// Errors a bus peer answers with.
namespace errors {
inline constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr char kUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
inline constexpr char kPropertyReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";
inline constexpr char kServiceUnknown[] = "org.freedesktop.DBus.Error.ServiceUnknown";
}  // namespace errors

// Desktop notifications.
namespace notifications {
inline constexpr char kService[] = "org.freedesktop.Notifications";
inline constexpr char kPath[] = "/org/freedesktop/Notifications";
inline constexpr char kInterface[] = "org.freedesktop.Notifications";
inline constexpr char kNotifySignature[] = "susssasa{sv}i";
inline constexpr char kActionInvoked[] = "ActionInvoked";            // (u id, s action key)
inline constexpr char kNotificationClosed[] = "NotificationClosed";  // (u id, u reason)
// Reasons of NotificationClosed.
inline constexpr unsigned kClosedExpired = 1;
inline constexpr unsigned kClosedDismissed = 2;
inline constexpr unsigned kClosedByCall = 3;
inline constexpr unsigned kClosedUndefined = 4;
}  // namespace notifications

// The login manager: sleep, shutdown, inhibitors and the person's session.
namespace login1 {
inline constexpr char kService[] = "org.freedesktop.login1";
inline constexpr char kPath[] = "/org/freedesktop/login1";
inline constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
inline constexpr char kSessionInterface[] = "org.freedesktop.login1.Session";
inline constexpr char kSessionPathPrefix[] = "/org/freedesktop/login1/session/";
// The id GetSession resolves to the caller's own session.
inline constexpr char kCallersSession[] = "auto";
inline constexpr char kNoSuchSession[] = "org.freedesktop.login1.NoSuchSession";
inline constexpr char kPrepareForSleep[] = "PrepareForSleep";        // (b start)
inline constexpr char kPrepareForShutdown[] = "PrepareForShutdown";  // (b start)
// Inhibitor modes and the lock that keeps the display from idling.
inline constexpr char kModeBlock[] = "block";
inline constexpr char kModeDelay[] = "delay";
inline constexpr char kWhatIdle[] = "idle";
inline constexpr char kWhatSleep[] = "sleep";
inline constexpr char kWhatShutdown[] = "shutdown";
}  // namespace login1

// Power sources.
namespace upower {
inline constexpr char kService[] = "org.freedesktop.UPower";
inline constexpr char kPath[] = "/org/freedesktop/UPower";
inline constexpr char kInterface[] = "org.freedesktop.UPower";
inline constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";
inline constexpr char kDisplayDevicePath[] = "/org/freedesktop/UPower/devices/DisplayDevice";
inline constexpr char kBatteryPath[] = "/org/freedesktop/UPower/devices/battery_BAT0";
// Device "Type".
inline constexpr unsigned kTypeUnknown = 0;
inline constexpr unsigned kTypeBattery = 2;
// Device "State".
inline constexpr unsigned kStateUnknown = 0;
inline constexpr unsigned kStateCharging = 1;
inline constexpr unsigned kStateDischarging = 2;
inline constexpr unsigned kStateFullyCharged = 4;
}  // namespace upower

// The power profile (the saver profile is this platform's low power mode).
namespace powerprofiles {
inline constexpr char kService[] = "net.hadess.PowerProfiles";
inline constexpr char kPath[] = "/net/hadess/PowerProfiles";
inline constexpr char kInterface[] = "net.hadess.PowerProfiles";
inline constexpr char kPowerSaver[] = "power-saver";
inline constexpr char kBalanced[] = "balanced";
inline constexpr char kPerformance[] = "performance";
}  // namespace powerprofiles

// Whether the network connection is metered (limited).
namespace networkmanager {
inline constexpr char kService[] = "org.freedesktop.NetworkManager";
inline constexpr char kPath[] = "/org/freedesktop/NetworkManager";
inline constexpr char kInterface[] = "org.freedesktop.NetworkManager";
// "Metered" values.
inline constexpr unsigned kMeteredUnknown = 0;
inline constexpr unsigned kMeteredYes = 1;
inline constexpr unsigned kMeteredNo = 2;
inline constexpr unsigned kMeteredGuessYes = 3;
inline constexpr unsigned kMeteredGuessNo = 4;
}  // namespace networkmanager

// The file manager's "show this item" service.
namespace filemanager {
inline constexpr char kService[] = "org.freedesktop.FileManager1";
inline constexpr char kPath[] = "/org/freedesktop/FileManager1";
inline constexpr char kInterface[] = "org.freedesktop.FileManager1";
}  // namespace filemanager

// Whether the screen saver (blanked, locked or asleep display) is active.
namespace screensaver {
inline constexpr char kService[] = "org.freedesktop.ScreenSaver";
inline constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
inline constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
inline constexpr char kActiveChanged[] = "ActiveChanged";  // (b active)
}  // namespace screensaver

}  // namespace quellmark::testing::desktop
