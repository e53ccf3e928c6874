// Remembering: the engine's writes go to "preferences.json" through the file's one writer
// (a satisfied release, a refused release, an adopted identifier), which keeps a change it could
// not write and writes it again; a vendor installer's payload
// goes to the environment on the main queue, held weakly. The settings the engine follows are
// read from the file at each call. Unattended starts: with automatic installing off, "Not
// started: automatic updates were switched off"; on, every unattended start is refused because
// quiet hours, the battery and the security results cannot be read here yet.

#include <utility>

#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

LiveRememberStage::LiveRememberStage(std::filesystem::path preferences,
                                     std::shared_ptr<PreferenceWriter> writer,
                                     std::weak_ptr<AppEnvironment> environment,
                                     std::shared_ptr<MainQueue> mainQueue,
                                     std::shared_ptr<Clock> clock)
    : preferences_(std::move(preferences)),
      writer_(std::move(writer)),
      environment_(std::move(environment)),
      mainQueue_(std::move(mainQueue)),
      clock_(std::move(clock)) {}

void LiveRememberStage::recordSatisfied(const std::string& id, const SatisfiedRelease& release) {
    writer_->writeNow([id, release](UpdatePreferences& read) { read.recordInstalled(id, release); });
}

void LiveRememberStage::rememberVendorPayload(const std::string& id,
                                              const std::filesystem::path& payload,
                                              const std::optional<std::string>& mark) {
    engine_stages::onMain(mainQueue_, [self = environment_, id, payload, mark] {
        if (const auto held = self.lock()) {
            held->rememberVendor(id, payload, true, mark);
        }
    });
}

void LiveRememberStage::rememberVendorVerdict(const std::string& id,
                                              const std::filesystem::path& payload) {
    engine_stages::onMain(mainQueue_, [self = environment_, id, payload] {
        if (const auto held = self.lock()) {
            held->rememberVendor(id, payload, false, std::nullopt);
        }
    });
}

void LiveRememberStage::rememberRefusal(const std::string& id, const RefusedRelease& refusal) {
    writer_->writeNow([id, refusal](UpdatePreferences& read) { read.remember(refusal, id); });
}

void LiveRememberStage::adoptIdentifier(const std::string& from, const std::string& to) {
    writer_->writeNow([from, to](UpdatePreferences& read) { read.adoptIdentifier(from, to); });
}

bool LiveRememberStage::oneAppAtATime() {
    return engine_stages::readPreferences(preferences_).oneAppAtATime;
}

bool LiveRememberStage::alwaysForceQuits(const InstalledApp& app) {
    return engine_stages::readPreferences(preferences_).alwaysForceQuits(app.id);
}

bool LiveRememberStage::reviewsInstallerPackages() {
    return engine_stages::readPreferences(preferences_).openPackagesForReview;
}

std::optional<UnattendedRunPolicy::StartRefusal> LiveRememberStage::scheduledStartRefusal() {
    return engine_operations::scheduledStartRefusal(engine_stages::readPreferences(preferences_),
                                                    clock_->now(), Calendar::current());
}

// The security results are not built; the start refusal above already holds every unattended
// start, and this one refuses the same way should that ever change alone.
std::optional<UnattendedRunPolicy::StartRefusal> LiveRememberStage::scheduledUpdateStartRefusal(
    const AvailableUpdate&) {
    return scheduledStartRefusal();
}

}  // namespace quellmark
