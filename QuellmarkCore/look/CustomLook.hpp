#pragma once
// The user's own colour theme, worn over the Quellmark look: a dark and a light side of five
// seed colours and hand-set overrides of the derived roles each, three drawing choices, the six
// starting points, and the JSON form the look store keeps under "appLookCustom".
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/look/LookColor.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"
#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {

enum class SectionTitles { typewriter, plain };
template <>
struct StringEnumNames<SectionTitles> {
    static constexpr std::array<std::string_view, 2> names{"typewriter", "plain"};
};

enum class TopBar { ownColor, matchWindow };
template <>
struct StringEnumNames<TopBar> {
    static constexpr std::array<std::string_view, 2> names{"ownColor", "matchWindow"};
};

enum class SourceDots { colored, oneColor };
template <>
struct StringEnumNames<SourceDots> {
    static constexpr std::array<std::string_view, 2> names{"colored", "oneColor"};
};

enum class CustomLookPreset { quellmark, harbor, graphite, sand, forest, dusk };
template <>
struct StringEnumNames<CustomLookPreset> {
    static constexpr std::array<std::string_view, 6> names{"quellmark", "harbor", "graphite",
                                                           "sand",      "forest", "dusk"};
};

class CustomLook {
public:
    /// The five seeds of a side, always snapped to whole bytes and opaque.
    class Seeds {
    public:
        Seeds(LookColor ground, LookColor sidebar, LookColor ink, LookColor accent, LookColor band);

        const LookColor& ground() const { return ground_; }
        const LookColor& sidebar() const { return sidebar_; }
        const LookColor& ink() const { return ink_; }
        const LookColor& accent() const { return accent_; }
        const LookColor& band() const { return band_; }
        void setGround(const LookColor& color);
        void setSidebar(const LookColor& color);
        void setInk(const LookColor& color);
        void setAccent(const LookColor& color);
        void setBand(const LookColor& color);

        bool operator==(const Seeds&) const = default;

    private:
        LookColor ground_, sidebar_, ink_, accent_, band_;
    };

    /// Seeds and the overrides of worked-out roles; an override of any other role is dropped,
    /// its colour snapped, and only translucent roles keep an alpha below 1.
    class Side {
    public:
        Side(Seeds seeds, const LookColors& overrides = {});

        Seeds seeds;

        const LookColors& overrides() const { return overrides_; }
        void setOverrides(const LookColors& overrides);
        void setOverride(LookRole role, const LookColor& color);
        void removeOverride(LookRole role);

        bool operator==(const Side&) const = default;

    private:
        LookColors overrides_;
    };

    struct Style {
        SectionTitles sectionTitles = SectionTitles::typewriter;
        TopBar topBar = TopBar::ownColor;
        SourceDots sourceDots = SourceDots::colored;
        bool operator==(const Style&) const = default;
    };

    using Preset = CustomLookPreset;

    CustomLook(Side dark, Side light, Style style);

    Side dark;
    Side light;
    Style style;

    Side& operator[](LookAppearance appearance);
    const Side& operator[](LookAppearance appearance) const;

    static constexpr std::string_view storageKey = "appLookCustom";
    static constexpr std::string_view enabledKey = "appLookCustomOn";
    static constexpr int currentVersion = 1;
    /// Stored data longer than this is refused unread.
    static constexpr std::size_t maximumStoredSize = 16384;

    static constexpr std::array<LookRole, 5> seedRoles{LookRole::ground, LookRole::sidebar,
                                                       LookRole::ink, LookRole::vesk,
                                                       LookRole::bandTop};
    static constexpr std::array<LookRole, 2> followingRoles{LookRole::bandInk, LookRole::bandInk2};
    static constexpr std::array<LookRole, 14> workedOutRoles{
        LookRole::raised,    LookRole::hover,     LookRole::ink2,     LookRole::ink3,
        LookRole::veskInk,   LookRole::link,      LookRole::attention, LookRole::danger,
        LookRole::success,   LookRole::hairline,  LookRole::hairlineStrong,
        LookRole::selection, LookRole::bandBottom, LookRole::bandGlow};
    static constexpr std::array<LookRole, 4> translucentRoles{
        LookRole::hairline, LookRole::hairlineStrong, LookRole::selection, LookRole::bandGlow};

    static CustomLook presetLook(Preset preset);
    static CustomLook quellmark() { return presetLook(Preset::quellmark); }

    /// The JSON form: sorted keys, no white space; empty when it cannot be written.
    std::string stored() const;
    /// Any failure gives no look: the caller falls back.
    static std::optional<CustomLook> fromStored(const std::optional<std::string_view>& data);

    /// The preset this look equals in both sides' seeds, when it has no overrides.
    std::optional<Preset> preset() const;

    // Putting seeds, worked-out colours and overrides together (LookDerivation.cpp).

    /// Every role but the band inks, for the side of `appearance`: derived, clamped, seeded,
    /// then overridden; a top bar that matches the window takes the raised colour.
    LookColors resolved(LookAppearance appearance) const;
    /// The side whose text the top band shows when the window is of `appearance`.
    LookAppearance bandAppearance(LookAppearance appearance) const;
    /// One side's 21 colours, with the band inks taken from the band's side.
    LookTokens tokens(LookAppearance appearance, bool increasedContrast = false) const;

    bool operator==(const CustomLook&) const = default;
};

}  // namespace quellmark
