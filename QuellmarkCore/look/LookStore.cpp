#include "QuellmarkCore/look/LookStore.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<LookStore>& sharedSlot() {
    static std::unique_ptr<LookStore> store;
    return store;
}

CustomLook storedCustom(const UserDefaults* defaults) {
    if (defaults) {
        const auto text = defaults->stringValue(CustomLook::storageKey);
        if (auto look = CustomLook::fromStored(text ? std::optional<std::string_view>(*text)
                                                    : std::nullopt)) {
            return *std::move(look);
        }
    }
    return CustomLook::quellmark();
}

}  // namespace

LookScheduler::~LookScheduler() = default;

LookStore::LookStore(std::shared_ptr<UserDefaults> defaults,
                     std::shared_ptr<LookScheduler> scheduler)
    : defaults_(std::move(defaults)),
      scheduler_(std::move(scheduler)),
      owner_(std::this_thread::get_id()),
      custom_(storedCustom(defaults_.get())) {
    if (defaults_) {
        look_ = app_look::fromStored(defaults_->stringValue(app_look::storageKey)) ==
                        AppLook::quellmark
                    ? AppLook::quellmark
                    : AppLook::classic;
        usesCustom_ = defaults_->boolValue(CustomLook::enabledKey);
        noticeOwed_ = defaults_->boolValue(look_introduction::noticeOwedKey);
    }
    drawn_.replace(LookDrawn::Value(0, customWorn() ? std::optional(custom_) : std::nullopt));
}

LookStore::~LookStore() = default;

LookStore& LookStore::shared() {
    std::lock_guard guard(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<LookStore>(UserDefaults::standard());
    }
    return *slot;
}

void LookStore::installShared(std::unique_ptr<LookStore> store) {
    std::lock_guard guard(sharedMutex());
    sharedSlot() = std::move(store);
}

void LookStore::settle(bool returningInstall, bool welcomeSuppressed) {
    look_introduction::Situation situation;
    if (defaults_) {
        situation.stored = defaults_->stringValue(app_look::storageKey);
    }
    situation.returningInstall = returningInstall;
    situation.welcomeSuppressed = welcomeSuppressed;
    const auto settlement = look_introduction::settle(situation);
    if (settlement.storesLook && defaults_) {
        defaults_->setString(app_look::storageKey, rawValue(settlement.look));
    }
    if (settlement.owesNotice) {
        if (defaults_) {
            defaults_->setBool(look_introduction::noticeOwedKey, true);
        }
        if (!noticeOwed_) {
            noticeOwed_ = true;
            changed_.emit();
        }
    }
    put(settlement.look, usesCustom_, custom_);
}

void LookStore::choose(LookChoice choice) {
    const AppLook look = look_choice::look(choice);
    const bool custom = look_choice::usesCustom(choice);
    if (defaults_) {
        defaults_->setString(app_look::storageKey, rawValue(look));
        defaults_->setBool(CustomLook::enabledKey, custom);
    }
    if (look_introduction::choosingEndsNotice(noticeOwed_, look)) {
        endNotice();
    } else if (choice == LookChoice::classic) {
        setShowsSwitchBackHint(false);
    }
    put(look, custom, custom_);
}

void LookStore::endNotice() {
    if (defaults_) {
        defaults_->setBool(look_introduction::noticeOwedKey, false);
    }
    if (noticeOwed_) {
        noticeOwed_ = false;
        changed_.emit();
    }
}

void LookStore::setShowsSwitchBackHint(bool shows) {
    if (showsSwitchBackHint_ != shows) {
        showsSwitchBackHint_ = shows;
        changed_.emit();
    }
}

void LookStore::setCustom(const CustomLook& custom) {
    if (custom == custom_) {
        return;
    }
    customUnwritten_ = true;
    put(look_, usesCustom_, custom);
    if (!defaults_ || writeBooked_) {
        return;
    }
    if (!scheduler_) {
        writePendingCustom();
        return;
    }
    // Counted from the first change of a run and not restarted by later ones: a drag through a
    // colour well is written at most once per delay, with the value current when it runs.
    writeBooked_ = true;
    scheduler_->after(customWriteDelay, [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock()) {
            return;
        }
        writeBooked_ = false;
        writePendingCustom();
    });
}

void LookStore::writePendingCustom() {
    if (!customUnwritten_) {
        return;
    }
    customUnwritten_ = false;
    writeCustom();
}

void LookStore::writeCustom() {
    if (!defaults_) {
        return;
    }
    // A look that cannot be written leaves the last good record in place.
    if (const std::string stored = custom_.stored(); !stored.empty()) {
        defaults_->setString(CustomLook::storageKey, stored);
    }
}

void LookStore::put(AppLook look, bool usesCustom, const CustomLook& custom) {
    const bool wornBefore = customWorn();
    const bool wornAfter = look == AppLook::quellmark && usesCustom;
    const bool visible =
        look != look_ || wornAfter != wornBefore || (wornAfter && !(custom == custom_));
    const bool shownChanged = usesCustom != usesCustom_ || !(custom == custom_);
    if (!visible) {
        usesCustom_ = usesCustom;
        if (!(custom == custom_)) {
            custom_ = custom;
        }
        if (shownChanged) {
            changed_.emit();
        }
        return;
    }
    const std::int64_t next = generation_ + 1;
    LookDrawn::Value value(next, wornAfter ? std::optional(custom) : std::nullopt);
    drawn_.replace(std::move(value));
    look_ = look;
    usesCustom_ = usesCustom;
    if (!(custom == custom_)) {
        custom_ = custom;
    }
    generation_ = next;
    changed_.emit();
    if (onChange) {
        onChange();
    }
}

std::int64_t LookStore::trackedGeneration() const {
    if (std::this_thread::get_id() == owner_) {
        return generation_;
    }
    return drawn_.value().generation;
}

LookAppearance LookStore::bandAppearance(LookAppearance window) const {
    return drawn_.value().bandAppearance(window);
}

}  // namespace quellmark
