#include "QuellmarkCore/platform/LibsecretSecretStore.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quellmark {

namespace {

const SecretSchema& itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        static const std::string name = std::string(kBundleIdentifier) + ".KeychainItem";
        made.name = name.c_str();
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

// Without a session bus GLib would try to autolaunch one; we only talk to a bus that exists.
bool sessionBusExists() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

class Attributes {
  public:
    Attributes(std::string_view service, std::string_view account)
        : service_(service), account_(account) {
        table_ = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
        g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

  private:
    std::string service_;
    std::string account_;
    GHashTable* table_;
};

SecretStatus statusFor(GError* error) {
    SecretStatus status = secretStatus::notAvailable;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
            case SECRET_ERROR_IS_LOCKED:
                status = secretStatus::interactionNotAllowed;
                break;
            case SECRET_ERROR_NO_SUCH_OBJECT:
                status = secretStatus::itemNotFound;
                break;
            default:
                status = secretStatus::failed;
                break;
        }
    }
    // Everything else (no bus, no Secret Service on it, D-Bus refusals) means none is reachable.
    Log::security().notice("secret service call failed: {}", error->message ? error->message : "");
    g_error_free(error);
    return status;
}

SecretStatus store(std::string_view service, std::string_view account,
                   const std::vector<std::uint8_t>& data) {
    Attributes attributes(service, account);
    SecretValue* value =
        secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                         static_cast<gssize>(data.size()), "application/octet-stream");
    const std::string label = std::string(kAppName) + " — " + std::string(service);
    GError* error = nullptr;
    const gboolean stored =
        secret_service_store_sync(nullptr, &itemSchema(), attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (error)
        return statusFor(error);
    return stored ? secretStatus::success : secretStatus::failed;
}

}  // namespace

SecretStore::Lookup LibsecretSecretStore::copyMatching(std::string_view service,
                                                       std::string_view account) {
    if (!sessionBusExists())
        return {secretStatus::notAvailable, {}};
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value =
        secret_service_lookup_sync(nullptr, &itemSchema(), attributes.get(), nullptr, &error);
    if (error)
        return {statusFor(error), {}};
    if (!value)
        return {secretStatus::itemNotFound, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    Lookup result{secretStatus::success,
                  std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes),
                                            reinterpret_cast<const std::uint8_t*>(bytes) + length)};
    secret_value_unref(value);
    return result;
}

SecretStatus LibsecretSecretStore::update(std::string_view service, std::string_view account,
                                          const std::vector<std::uint8_t>& data) {
    // Storing under the same attributes replaces the existing item in place.
    const auto existing = copyMatching(service, account);
    if (existing.status != secretStatus::success)
        return existing.status;
    return store(service, account, data);
}

SecretStatus LibsecretSecretStore::add(std::string_view service, std::string_view account,
                                       const std::vector<std::uint8_t>& data) {
    if (!sessionBusExists())
        return secretStatus::notAvailable;
    return store(service, account, data);
}

SecretStatus LibsecretSecretStore::remove(std::string_view service, std::string_view account) {
    if (!sessionBusExists())
        return secretStatus::notAvailable;
    Attributes attributes(service, account);
    GError* error = nullptr;
    const gboolean removed =
        secret_service_clear_sync(nullptr, &itemSchema(), attributes.get(), nullptr, &error);
    if (error)
        return statusFor(error);
    return removed ? secretStatus::success : secretStatus::itemNotFound;
}

std::optional<std::string> LibsecretSecretStore::errorMessage(SecretStatus status) {
    switch (status) {
        case secretStatus::notAvailable:
            return tr(
                "No keychain is available: the desktop's secret service (such as GNOME Keyring or "
                "KWallet) "
                "could not be reached, so nothing was stored.");
        case secretStatus::interactionNotAllowed:
            return tr("The keyring is locked; unlock it and try again.");
        case secretStatus::itemNotFound:
            return tr("The item could not be found in the keyring.");
        case secretStatus::failed:
            return tr("The keyring refused the request.");
        default:
            return std::nullopt;
    }
}

}  // namespace quellmark
