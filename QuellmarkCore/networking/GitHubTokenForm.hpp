#pragma once
// What the token section of the settings shows and allows, from four facts. A pure value.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct GitHubTokenForm {
    enum class Status { unavailable, notSaved, saved };

    Status status = Status::unavailable;
    bool canEdit = false;
    bool canSave = false;
    bool showsClear = false;

    /// `available`: a token store exists; `saved`: a token is stored; `draft`: the entry field;
    /// `checking`: a save is under way.
    GitHubTokenForm(bool available, bool saved, std::string_view draft, bool checking);

    /// What a paste puts into the entry field: the text trimmed of white space and line breaks,
    /// or absent when nothing is left.
    static std::optional<std::string> pasted(const std::optional<std::string>& clipboard);

    friend bool operator==(const GitHubTokenForm&, const GitHubTokenForm&) = default;
};

}  // namespace quellmark
