#include "QuellmarkCore/privileged/InstallerAddJournal.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "QuellmarkCore/support/AtomicFile.hpp"

namespace quellmark {

namespace {

constexpr std::uintmax_t kLargestJournalFile = 4 * 1024 * 1024;

std::string formatted(const char* format, double value) {
    const int size = std::snprintf(nullptr, 0, format, value);
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

double journalSeconds(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// Stored seconds carry about a microsecond of precision; reading rounds to it, so a journal
// saved and read back compares equal.
Date journalDate(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9) {
        return Date{};
    }
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::microseconds(std::llround(seconds * 1e6))));
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string_view trimmedJournalLine(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r\v\f";
    const auto first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

bool carriesNoEvidence(std::string_view line) {
    if (line.empty() || line.starts_with("SHA256 Fingerprint") || line.starts_with("Expires:")) {
        return true;
    }
    if (line.find_first_not_of('-') == std::string_view::npos) {
        return true;
    }
    return line.size() >= 8 &&
           line.find_first_not_of("0123456789ABCDEF ") == std::string_view::npos;
}

// The home and temporary folders as the system reports them at this moment.
std::string currentHomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::string currentTemporaryFolder() {
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string() : folder.string();
}

nlohmann::ordered_json lineJson(const InstallerAddJournal::Line& line) {
    return {{"at", journalSeconds(line.at)}, {"text", line.text}};
}

std::optional<InstallerAddJournal::Line> lineFromJson(const nlohmann::json& j) {
    if (!j.is_object() || !j.contains("at") || !j["at"].is_number() || !j.contains("text") ||
        !j["text"].is_string()) {
        return std::nullopt;
    }
    return InstallerAddJournal::Line{journalDate(j["at"].get<double>()),
                                     j["text"].get<std::string>()};
}

std::string offsetText(Date from, Date to) {
    const double seconds = std::chrono::duration<double>(to - from).count();
    return formatted("+%.1f s", seconds < 0 ? 0 : seconds);
}

}  // namespace

std::string InstallerAddOutcome::endLine() const {
    switch (kind) {
        case Kind::added:
            return "added";
        case Kind::cancelled:
            return "macOS's Installer was closed before it finished";
        case Kind::failed:
            break;
    }
    return std::string("failed") + (changedNothing ? ", nothing changed" : "") + ": " + reason;
}

InstallerAddJournal::InstallerAddJournal(Date began, std::string quellmark, std::string macOS)
    : began(began), quellmark(std::move(quellmark)), macOS(std::move(macOS)) {}

void InstallerAddJournal::note(std::string_view text, Date at) {
    Line line{at, scrubbed(text, currentHomeFolder(), currentTemporaryFolder())};
    if (lines.size() < lineLimit) {
        lines.push_back(std::move(line));
    } else {
        lines.back() = std::move(line);
    }
}

void InstallerAddJournal::note(const CheckSaid& said, Date at) {
    std::string text = said.check;
    if (said.status) {
        text += *said.status == -1 ? ": gave no answer" : ": exit " + std::to_string(*said.status);
    }
    text += formatted(" (%.1f s)", said.seconds);
    if (const auto words = tidied(said.words); !words.empty()) {
        text += "\n" + words;
    }
    note(text, at);
}

void InstallerAddJournal::end(std::string_view text, bool wasAdded, Date at) {
    ended = Line{at, scrubbed(text, currentHomeFolder(), currentTemporaryFolder())};
    added = wasAdded;
}

std::string InstallerAddJournal::text(Date now) const {
    std::string out =
        "Last attempt to add the Quellmark Installer\nBegan: " + dates::formatIso8601(began) +
        ", Quellmark " + quellmark + ", macOS " + macOS;
    for (const auto& line : lines) {
        std::string_view rest = line.text;
        bool first = true;
        while (true) {
            const auto feed = rest.find('\n');
            out += (first ? "\n" + offsetText(began, line.at) + "  " : std::string("\n    | ")) +
                   std::string(rest.substr(0, feed));
            if (feed == std::string_view::npos) {
                break;
            }
            rest = rest.substr(feed + 1);
            first = false;
        }
    }
    if (ended) {
        out += "\nEnded: " + offsetText(began, ended->at) + "  " + ended->text;
    } else {
        const Date last = lines.empty() ? began : lines.back().at;
        const double seconds = std::chrono::duration<double>(now - last).count();
        out += "\n" + formatted(
                          "No end was recorded. The last line above was written %.0f s "
                          "before this report: the attempt was still running, or Quellmark "
                          "was quit during that step.",
                          seconds < 0 ? 0 : seconds);
    }
    return out;
}

std::optional<InstallerAddJournal> InstallerAddJournal::load(const std::filesystem::path& file) {
    const auto bytes = readFileIfSmall(file, kLargestJournalFile);
    if (!bytes) {
        return std::nullopt;
    }
    const auto j = nlohmann::json::parse(*bytes, nullptr, false);
    if (!j.is_object() || !j.contains("began") || !j["began"].is_number() ||
        !j.contains("quellmark") || !j["quellmark"].is_string() || !j.contains("macOS") ||
        !j["macOS"].is_string() || !j.contains("lines") || !j["lines"].is_array() ||
        !j.contains("added") || !j["added"].is_boolean()) {
        return std::nullopt;
    }
    InstallerAddJournal journal(journalDate(j["began"].get<double>()),
                                j["quellmark"].get<std::string>(), j["macOS"].get<std::string>());
    for (const auto& entry : j["lines"]) {
        auto line = lineFromJson(entry);
        if (!line) {
            return std::nullopt;
        }
        journal.lines.push_back(std::move(*line));
    }
    if (j.contains("ended")) {
        auto line = lineFromJson(j["ended"]);
        if (!line) {
            return std::nullopt;
        }
        journal.ended = std::move(*line);
    }
    journal.added = j["added"].get<bool>();
    return journal;
}

void InstallerAddJournal::save(const std::filesystem::path& file) const {
    nlohmann::ordered_json j;
    j["began"] = journalSeconds(began);
    j["quellmark"] = quellmark;
    j["macOS"] = macOS;
    j["lines"] = nlohmann::ordered_json::array();
    for (const auto& line : lines) {
        j["lines"].push_back(lineJson(line));
    }
    if (ended) {
        j["ended"] = lineJson(*ended);
    }
    j["added"] = added;
    try {
        writeFileAtomically(file, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception&) {
        // A journal that cannot be saved never disturbs the attempt it records.
    }
}

std::string InstallerAddJournal::tidied(std::string_view words) {
    std::string kept;
    while (!words.empty()) {
        const auto feed = words.find_first_of("\r\n");
        const std::string_view line = trimmedJournalLine(words.substr(0, feed));
        words = feed == std::string_view::npos ? std::string_view() : words.substr(feed + 1);
        if (carriesNoEvidence(line)) {
            continue;
        }
        kept += (kept.empty() ? "" : "\n") + std::string(line);
    }
    kept = scrubbed(kept, currentHomeFolder(), currentTemporaryFolder());
    if (kept.size() > wordsLimit) {
        kept = kept.substr(0, wordsLimit) + " [cut]";
    }
    return kept;
}

std::string InstallerAddJournal::scrubbed(std::string_view text, std::string_view home,
                                          std::string_view temporary) {
    std::string out(text);
    if (temporary.ends_with('/')) {
        temporary.remove_suffix(1);
    }
    if (temporary.size() >= 2) {
        replaceEvery(out, "/private" + std::string(temporary), "$TMPDIR");
        replaceEvery(out, temporary, "$TMPDIR");
    }
    if (home.size() >= 2) {
        replaceEvery(out, home, "~");
    }
    return out;
}

InstallerAddJournalKeeper::InstallerAddJournalKeeper(std::filesystem::path file,
                                                     std::shared_ptr<Clock> clock,
                                                     std::string applicationText,
                                                     std::string systemText)
    : file_(std::move(file)),
      clock_(std::move(clock)),
      applicationText_(std::move(applicationText)),
      systemText_(std::move(systemText)) {}

void InstallerAddJournalKeeper::open() {
    std::lock_guard lock(mutex_);
    journal_ = InstallerAddJournal(clock_->now(), applicationText_, systemText_);
}

void InstallerAddJournalKeeper::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (journal_) {
        journal_->note(text, clock_->now());
        journal_->save(file_);
    }
}

void InstallerAddJournalKeeper::note(const InstallerAddJournal::CheckSaid& said) {
    std::lock_guard lock(mutex_);
    if (journal_) {
        journal_->note(said, clock_->now());
        journal_->save(file_);
    }
}

void InstallerAddJournalKeeper::end(const InstallerAddOutcome& outcome) {
    std::lock_guard lock(mutex_);
    if (journal_) {
        journal_->end(outcome.endLine(), outcome.kind == InstallerAddOutcome::Kind::added,
                      clock_->now());
        journal_->save(file_);
    }
    journal_.reset();
}

bool InstallerAddJournalKeeper::isOpen() const {
    std::lock_guard lock(mutex_);
    return journal_.has_value();
}

InstallerDaemonReachability::InstallerDaemonReachability(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)) {}

bool InstallerDaemonReachability::unreachableAt(Date now) const {
    return since_ && (now < *since_ || now - *since_ < window);
}

bool InstallerDaemonReachability::noteDaemon(bool reachable) {
    const Date now = clock_->now();
    std::lock_guard lock(mutex_);
    const bool wasUnreachable = unreachableAt(now);
    if (reachable) {
        since_.reset();
    } else {
        since_ = now;
    }
    return wasUnreachable == reachable;
}

void InstallerDaemonReachability::clear() {
    std::lock_guard lock(mutex_);
    since_.reset();
}

bool InstallerDaemonReachability::isUnreachable() const {
    const Date now = clock_->now();
    std::lock_guard lock(mutex_);
    return unreachableAt(now);
}

std::optional<Date> InstallerDaemonReachability::unreachableUntil() const {
    const Date now = clock_->now();
    std::lock_guard lock(mutex_);
    if (!unreachableAt(now)) {
        return std::nullopt;
    }
    return *since_ + window;
}

}  // namespace quellmark
