#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace quellmark::testing {

namespace {

constexpr char kIntrospectable[] = "org.freedesktop.DBus.Introspectable";

constexpr char kPropertiesXml[] = R"xml(<interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
<method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
<signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
</interface>
)xml";

}  // namespace

class FakeDBusService::Endpoint final : public QDBusVirtualObject {
  public:
    Endpoint(FakeDBusService& owner, QString path) : owner_(owner), path_(std::move(path)) {}
    QString introspect(const QString&) const override { return owner_.introspect(path_); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        owner_.dispatch(message);
        return true;
    }

  private:
    FakeDBusService& owner_;
    QString path_;
};

FakeDBusService::FakeDBusService(DesktopBus& bus, QString serviceName)
    : bus_(bus),
      serviceName_(std::move(serviceName)),
      connection_(bus.connect()),
      changes_(std::make_unique<FakeServiceChanges>()) {}

FakeDBusService::~FakeDBusService() {
    stop();
}

QString FakeDBusService::uniqueName() const {
    return connection_.baseService();
}

void FakeDBusService::addInterface(const QString& path, const QString& interface,
                                   const QString& xml) {
    objects_[path].introspection[interface] = xml;
}

void FakeDBusService::addMethod(const QString& path, const QString& interface,
                                const QString& member, const QString& inputSignature,
                                Handler handler) {
    objects_[path].methods[{interface, member}] = Method{inputSignature, std::move(handler)};
}

void FakeDBusService::setProperty(const QString& path, const QString& interface,
                                  const QString& name, const QVariant& value, bool announce) {
    setProperties(path, interface, {{name, value}}, announce);
}

void FakeDBusService::setProperties(const QString& path, const QString& interface,
                                    const QVariantMap& values, bool announce) {
    {
        std::lock_guard lock(mutex_);
        // The service thread looks objects up without the lock: no new paths once started.
        if (started_ && objects_.find(path) == objects_.end()) {
            throw std::logic_error("no object " + path.toStdString() + " was declared");
        }
        auto& properties = objects_[path].properties[interface];
        for (auto value = values.begin(); value != values.end(); ++value) {
            properties[value.key()] = value.value();
        }
    }
    if (announce && started_) {
        emitSignal(path, QString::fromLatin1(desktop::properties::kInterface),
                   QString::fromLatin1(desktop::properties::kChanged),
                   {interface, values, QStringList()});
    }
    notifyChanged();
}

QVariant FakeDBusService::property(const QString& path, const QString& interface,
                                   const QString& name) const {
    std::lock_guard lock(mutex_);
    const auto object = objects_.find(path);
    if (object == objects_.end()) {
        return {};
    }
    const auto values = object->second.properties.find(interface);
    return values == object->second.properties.end() ? QVariant() : values->second.value(name);
}

void FakeDBusService::start() {
    for (const auto& [path, object] : objects_) {
        auto* endpoint = new Endpoint(*this, path);
        endpoint->moveToThread(&bus_.serviceThread());
        endpoints_.push_back(endpoint);
        if (!connection_.registerVirtualObject(path, endpoint)) {
            throw std::runtime_error("could not register " + path.toStdString());
        }
    }
    started_ = true;
    if (!connection_.registerService(serviceName_)) {
        throw std::runtime_error("could not own " + serviceName_.toStdString() + ": " +
                                 connection_.lastError().message().toStdString());
    }
}

void FakeDBusService::stop() {
    if (endpoints_.empty()) {
        return;
    }
    connection_.unregisterService(serviceName_);
    for (const auto& [path, object] : objects_) {
        connection_.unregisterObject(path);
    }
    // A call being answered finishes first; none starts after the objects are gone.
    bus_.onServiceThread([this] {
        for (auto* endpoint : endpoints_) {
            delete endpoint;
        }
    });
    endpoints_.clear();
    started_ = false;
}

std::vector<RecordedCall> FakeDBusService::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> FakeDBusService::calls(const QString& member) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> matching;
    for (const auto& call : calls_) {
        if (call.member == member) {
            matching.push_back(call);
        }
    }
    return matching;
}

void FakeDBusService::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool FakeDBusService::waitForCalls(const QString& member, std::size_t count,
                                   std::chrono::milliseconds timeout) {
    return waitUntil([&] { return calls(member).size() >= count; }, timeout);
}

bool FakeDBusService::waitUntil(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
    return waitForCondition(changes_.get(), &FakeServiceChanges::changed, condition, timeout);
}

void FakeDBusService::emitSignal(const QString& path, const QString& interface,
                                 const QString& member, const QVariantList& arguments) const {
    auto message = QDBusMessage::createSignal(path, interface, member);
    message.setArguments(arguments);
    if (!connection_.send(message)) {
        throw std::runtime_error("could not send " + member.toStdString());
    }
}

void FakeDBusService::notifyChanged() const {
    Q_EMIT changes_->changed();
}

void FakeDBusService::dispatch(const QDBusMessage& call) {
    if (call.type() != QDBusMessage::MethodCallMessage) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({call.service(), call.path(), call.interface(), call.member(),
                          call.signature(), call.arguments()});
    }
    QDBusMessage reply;
    try {
        QVariantList output;
        const auto& object = objects_.at(call.path());
        if (call.interface() == QLatin1String(desktop::properties::kInterface)) {
            output = answerProperties(call.path(), call);
        } else if (call.interface() == QLatin1String(kIntrospectable)) {
            output = {QStringLiteral("<node>") + introspect(call.path()) +
                      QStringLiteral("</node>")};
        } else {
            const Method* method = nullptr;
            for (const auto& [key, candidate] : object.methods) {
                if (key.second == call.member() &&
                    (call.interface().isEmpty() || key.first == call.interface())) {
                    method = &candidate;
                    break;
                }
            }
            if (method == nullptr) {
                throw DBusErrorReply(QString::fromLatin1(desktop::errors::kUnknownMethod),
                                     QStringLiteral("no method %1.%2 at %3")
                                         .arg(call.interface(), call.member(), call.path()));
            }
            if (call.signature() != method->inputSignature) {
                throw DBusErrorReply(
                    QString::fromLatin1(desktop::errors::kInvalidArgs),
                    QStringLiteral("%1 takes (%2), got (%3)")
                        .arg(call.member(), method->inputSignature, call.signature()));
            }
            output = method->handler(call);
        }
        reply = call.createReply(output);
    } catch (const DBusErrorReply& error) {
        reply = call.createErrorReply(error.name, QString::fromStdString(error.what()));
    }
    if (call.isReplyRequired()) {
        connection_.send(reply);
    }
    notifyChanged();
}

QVariantList FakeDBusService::answerProperties(const QString& path, const QDBusMessage& call) {
    const auto arguments = call.arguments();
    const auto interface = arguments.value(0).toString();
    const auto expected = call.member() == QLatin1String("Get")      ? QStringLiteral("ss")
                          : call.member() == QLatin1String("GetAll") ? QStringLiteral("s")
                          : call.member() == QLatin1String("Set")    ? QStringLiteral("ssv")
                                                                     : QString();
    if (expected.isEmpty()) {
        throw DBusErrorReply(QString::fromLatin1(desktop::errors::kUnknownMethod),
                             QStringLiteral("no method ") + call.member());
    }
    if (call.signature() != expected) {
        throw DBusErrorReply(QString::fromLatin1(desktop::errors::kInvalidArgs),
                             QStringLiteral("%1 takes (%2), got (%3)")
                                 .arg(call.member(), expected, call.signature()));
    }
    std::lock_guard lock(mutex_);
    const auto& properties = objects_.at(path).properties;
    const auto values = properties.find(interface);
    if (call.member() == QLatin1String("GetAll")) {
        return {values == properties.end() ? QVariantMap() : values->second};
    }
    const auto name = arguments.value(1).toString();
    if (values == properties.end() || !values->second.contains(name)) {
        throw DBusErrorReply(QString::fromLatin1(desktop::errors::kUnknownProperty),
                             QStringLiteral("no property %1.%2").arg(interface, name));
    }
    if (call.member() == QLatin1String("Set")) {
        throw DBusErrorReply(QString::fromLatin1(desktop::errors::kPropertyReadOnly),
                             QStringLiteral("%1.%2 is read-only").arg(interface, name));
    }
    return {QVariant::fromValue(QDBusVariant(values->second.value(name)))};
}

QString FakeDBusService::introspect(const QString& path) const {
    const auto object = objects_.find(path);
    if (object == objects_.end()) {
        return {};
    }
    QString xml;
    for (const auto& [interface, fragment] : object->second.introspection) {
        xml += fragment;
    }
    std::lock_guard lock(mutex_);
    if (!object->second.properties.empty()) {
        xml += QString::fromLatin1(kPropertiesXml);
    }
    return xml;
}

}  // namespace quellmark::testing
