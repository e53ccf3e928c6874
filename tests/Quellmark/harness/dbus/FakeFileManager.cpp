#include "tests/Quellmark/harness/dbus/FakeFileManager.hpp"

#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"

namespace quellmark::testing {

namespace {

namespace fileManagerNames = desktop::filemanager;

constexpr char kFileManagerXml[] = R"xml(<interface name="org.freedesktop.FileManager1">
<method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface>
)xml";

constexpr const char* kMethods[] = {"ShowFolders", "ShowItems", "ShowItemProperties"};

}  // namespace

FakeFileManager::FakeFileManager(DesktopBus& bus)
    : FakeDBusService(bus, QString::fromLatin1(fileManagerNames::kService)) {
    const auto path = QString::fromLatin1(fileManagerNames::kPath);
    const auto interface = QString::fromLatin1(fileManagerNames::kInterface);
    addInterface(path, interface, QString::fromLatin1(kFileManagerXml));
    for (const auto* method : kMethods) {
        // The call log is the record; there is nothing to answer.
        addMethod(path, interface, QString::fromLatin1(method), QStringLiteral("ass"),
                  [](const QDBusMessage&) -> QVariantList { return {}; });
    }
    start();
}

FakeFileManager::~FakeFileManager() {
    stop();
}

std::vector<FileManagerRequest> FakeFileManager::requests() const {
    std::vector<FileManagerRequest> requests;
    for (const auto& call : calls()) {
        if (call.interface == QLatin1String(fileManagerNames::kInterface)) {
            requests.push_back({call.member, call.arguments.value(0).toStringList(),
                                call.arguments.value(1).toString()});
        }
    }
    return requests;
}

}  // namespace quellmark::testing
