#pragma once
// The file manager's "show these items" service on a test bus: records what it was asked to show
// (ShowItems selects items in their folder, ShowFolders opens folders, ShowItemProperties opens
// their property dialogs) and shows nothing.

#include "tests/Quellmark/harness/dbus/FakeDBusService.hpp"

namespace quellmark::testing {

/// One request, decoded.
struct FileManagerRequest {
    QString method;  // "ShowItems", "ShowFolders" or "ShowItemProperties"
    QStringList uris;
    QString startupId;
};

class FakeFileManager final : public FakeDBusService {
  public:
    explicit FakeFileManager(DesktopBus& bus);
    ~FakeFileManager() override;

    std::vector<FileManagerRequest> requests() const;
};

}  // namespace quellmark::testing
