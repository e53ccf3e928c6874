#pragma once
// The one owner of the application's look: the built-in look in force, whether the user's custom
// look is worn, the custom look itself, the generation that grows with every visible change, and
// the notice that introduces the new look. It reads them from the user defaults when made, writes
// them back when they change (the custom look at most once per 0.3 s, and at quit), and announces
// each change: `changed()` for everything shown, `onChange` after a visible change, and the
// `LookDrawn` snapshot for drawing code on any thread.
//
// Thread contract: the store belongs to the thread that made it (the UI thread): every member but
// `trackedGeneration()` and `drawn()` is called there, and the booked write and the hooks run
// there. `trackedGeneration()` off that thread reads the snapshot. `changed()` and `onChange` are
// called with no lock held.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "QuellmarkCore/look/CustomLook.hpp"
#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookDrawn.hpp"
#include "QuellmarkCore/support/Signal.hpp"

namespace quellmark {

class UserDefaults;

/// Runs a job on the store's thread once `delay` has passed (a timer of the event loop in the
/// application, a manual clock in tests).
class LookScheduler {
public:
    virtual ~LookScheduler();
    virtual void after(std::chrono::nanoseconds delay, std::function<void()> job) = 0;
};

class LookStore {
public:
    /// How long after the first of a run of custom-look edits the look is written.
    static constexpr std::chrono::milliseconds customWriteDelay{300};

    /// Without defaults the store lives in memory only; without a scheduler a custom look is
    /// written at once on every change.
    explicit LookStore(std::shared_ptr<UserDefaults> defaults,
                       std::shared_ptr<LookScheduler> scheduler = nullptr);
    ~LookStore();
    LookStore(const LookStore&) = delete;
    LookStore& operator=(const LookStore&) = delete;

    /// The application's store: the one installed at launch, else one made on first use over the
    /// standard user defaults.
    static LookStore& shared();
    static void installShared(std::unique_ptr<LookStore> store);

    /// Decides the look once at launch.
    void settle(bool returningInstall, bool welcomeSuppressed);
    /// The user's choice of look (picker, onboarding step, notice).
    void choose(LookChoice choice);
    /// Every edit of the custom look editor.
    void setCustom(const CustomLook& custom);
    void endNotice();
    void setShowsSwitchBackHint(bool shows);
    /// Writes an unwritten custom look now: at quit and when the editor is done.
    void writePendingCustom();

    AppLook look() const { return look_; }
    bool usesCustom() const { return usesCustom_; }
    const CustomLook& custom() const { return custom_; }
    std::int64_t generation() const { return generation_; }
    bool noticeOwed() const { return noticeOwed_; }
    bool showsSwitchBackHint() const { return showsSwitchBackHint_; }
    LookChoice choice() const { return look_choice::fromStored(look_, usesCustom_); }
    bool showsNotice() const { return look_introduction::showsNotice(noticeOwed_, look_); }
    bool customUnwritten() const { return customUnwritten_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

    /// The generation of the last visible change: the published one on the store's thread, the
    /// snapshot's on any other.
    std::int64_t trackedGeneration() const;
    /// The band's side for a window side, from the snapshot.
    LookAppearance bandAppearance(LookAppearance window) const;
    const LookDrawn& drawn() const { return drawn_; }

    /// Emitted after any of the values above changed.
    Signal<>& changed() { return changed_; }
    /// Run after each visible change, after `changed()`: the application repaints its windows.
    std::function<void()> onChange;

private:
    bool customWorn() const { return look_ == AppLook::quellmark && usesCustom_; }
    void put(AppLook look, bool usesCustom, const CustomLook& custom);
    void writeCustom();

    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<LookScheduler> scheduler_;
    std::thread::id owner_;
    AppLook look_ = AppLook::classic;
    bool usesCustom_ = false;
    CustomLook custom_;
    std::int64_t generation_ = 0;
    bool noticeOwed_ = false;
    bool showsSwitchBackHint_ = false;
    LookDrawn drawn_;
    bool customUnwritten_ = false;
    bool writeBooked_ = false;
    Signal<> changed_;
    // A booked write holds this weakly, so it does nothing once the store is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quellmark
