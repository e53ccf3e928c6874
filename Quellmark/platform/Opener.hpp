#pragma once
// The one gate through which the program opens addresses and shows files on the desktop.
//
// Addresses that come from outside data (feeds, catalogues, casks, pages, stored findings) only
// ever reach the desktop through `open`: https and http go to the desktop's handler; file:,
// javascript:, any other custom scheme and desktop-entry targets are refused and logged; store
// schemes, which have no handler on this platform, are a quiet no-op. `reveal` shows a local item
// in the file manager (org.freedesktop.FileManager1 over the session bus) and falls back to
// opening the item's folder.
//
// Thread contract: call from the main (Qt) thread; `reveal` finishes on the event loop and calls
// its completion there. The launcher is only called from the caller's thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// What hands a checked address to the desktop. The real one uses the desktop's URL handler;
/// tests record what would have been opened.
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    /// Opens an address that the Opener has already accepted; false when the desktop failed.
    virtual bool launch(const std::string& address) = 0;

    /// The desktop's own handler (xdg-open through Qt's desktop services).
    static std::shared_ptr<UrlLauncher> desktop();
};

enum class OpenResult {
    opened,       // handed to the desktop's handler
    refused,      // not an address the program opens (logged; nothing opened)
    unavailable,  // a store address: no handler on this platform (nothing opened)
    failed,       // accepted, but the desktop could not open it
};

enum class RevealResult {
    shownInFileManager,  // the file manager selected the item
    openedFolder,        // no file manager service answered: the item's folder was opened
    notFound,            // nothing at that path
    failed,              // neither worked
};

class Opener {
  public:
    /// `busAddress`: the D-Bus bus to ask for the file manager; the session bus when empty.
    explicit Opener(std::shared_ptr<UrlLauncher> launcher = UrlLauncher::desktop(),
                    std::optional<std::string> busAddress = std::nullopt);
    ~Opener();
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    /// Opens an outside address if it is one the program may open.
    OpenResult open(std::string_view address);

    /// Shows a local file or folder in the file manager. `done` runs on the event loop.
    void reveal(const std::filesystem::path& item, std::function<void(RevealResult)> done = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quellmark
