#include "QuellmarkCore/controller/ControllerScanning.hpp"

#include <stdexcept>
#include <utility>

#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"

namespace quellmark {

namespace {

[[noreturn]] void scannerLacks(const char* what) {
    throw std::runtime_error(std::string("the scanner cannot ") + what + " here");
}

class CoordinatorScanning final : public ControllerScanning {
  public:
    explicit CoordinatorScanning(std::shared_ptr<ScanCoordinator> scanner)
        : scanner_(std::move(scanner)) {}
    void noteSourcesChanged() override { scanner_->noteSourcesChanged(); }
    ScanResult refresh(ScanTrigger trigger, std::stop_token stop) override {
        return scanner_->refresh(std::move(stop), {.asksGitHubAfresh = asksGitHubAfresh(trigger)});
    }
    std::optional<ScanStore::Restored> restore(const std::optional<RunningCopy>& running) override {
        return scanner_->restore(running);
    }
    ScanStore::Shared cached() override { return scanner_->cached(); }
    SingleAppRescan::Outcome rescan(const InstalledApp& app,
                                    const std::function<void()>& beforeHomebrewRead,
                                    std::stop_token stop) override {
        return scanner_->rescan(app, beforeHomebrewRead, std::move(stop));
    }
    // The controller's changed-applications rescan names its applications plainly: no Homebrew
    // change is claimed and no since-install rule applies.
    ScanResult refreshChanged(const std::set<std::string>& named,
                              std::function<void()> beforeHomebrewRead,
                              std::stop_token stop) override {
        return scanner_->refreshChanged(named, false, false, std::move(beforeHomebrewRead),
                                        std::move(stop));
    }
    void recordElsewhereUpdates(const std::vector<ElsewhereUpdates::Move>& moves) override {
        scanner_->recordElsewhereUpdates(moves);
    }

  private:
    std::shared_ptr<ScanCoordinator> scanner_;
};

}  // namespace

std::optional<ScanStore::Restored> ControllerScanning::restore(const std::optional<RunningCopy>&) {
    scannerLacks("restore the stored scan");
}

ScanStore::Shared ControllerScanning::cached() {
    scannerLacks("read the stored scan");
}

SingleAppRescan::Outcome ControllerScanning::rescan(const InstalledApp&,
                                                    const std::function<void()>&,
                                                    std::stop_token) {
    scannerLacks("rescan one application");
}

ScanResult ControllerScanning::refreshChanged(const std::set<std::string>&, std::function<void()>,
                                              std::stop_token) {
    scannerLacks("rescan the changed applications");
}

void ControllerScanning::recordElsewhereUpdates(const std::vector<ElsewhereUpdates::Move>&) {
    scannerLacks("record updates made elsewhere");
}

std::shared_ptr<ControllerScanning> ControllerScanning::over(
    std::shared_ptr<ScanCoordinator> scanner) {
    if (!scanner) {
        return nullptr;
    }
    return std::make_shared<CoordinatorScanning>(std::move(scanner));
}

}  // namespace quellmark
