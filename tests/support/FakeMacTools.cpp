#include "tests/support/FakeMacTools.hpp"

#include "tests/support/PlistValue.hpp"

#include <algorithm>
#include <stdexcept>

namespace quellmark::testing {

namespace {

constexpr MacTool kFaked[] = {MacTool::codesign,      MacTool::spctl,     MacTool::pkgutil,
                              MacTool::installer,     MacTool::launchctl, MacTool::lsregister,
                              MacTool::softwareupdate};

std::string describeText(const std::string& path, const FakeSignature& signature) {
    return "Executable=" + path + "\nIdentifier=" + signature.identifier +
           "\nCDHash=" + signature.cdHash +
           "\nTeamIdentifier=" + signature.team.value_or("not set") + "\n";
}

std::string notSigned(const std::string& path) {
    return path + ": code object is not signed at all\n";
}

// launchctl writes property-list text with backslashes and quotes escaped.
std::string escaped(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result;
}

const char* kInstallerScript = R"sh(fake_pkg=; fake_target=
while [ $# -gt 0 ]; do
    case "$1" in
        -pkg|-package) fake_pkg=${2-}; [ $# -gt 1 ] && shift ;;
        -target|-tgt) fake_target=${2-}; [ $# -gt 1 ] && shift ;;
    esac
    shift
done
if [ -z "$fake_pkg" ] || [ -z "$fake_target" ]; then
    echo "installer: Error - a package (-pkg) and a target (-target) are needed." >&2
    exit 1
fi
if [ ! -f "$fake_pkg" ]; then
    echo "installer: Error - the package path specified was invalid: '$fake_pkg'." >&2
    exit 1
fi
echo "installer: Package name is $(basename "$fake_pkg" .pkg)"
echo "installer: Installing at base path $fake_target"
echo "installer: The install was successful."
exit 0
)sh";

// A flat package is a xar archive; bsdtar reads it. The folder must not exist yet.
const char* kExpandScript = R"sh(if [ $# -ne 3 ]; then
    echo "Error: --expand takes a package and a destination folder." >&2
    exit 1
fi
if [ -e "$3" ] || [ -L "$3" ]; then
    echo "Error: Could not expand $2: $3 already exists." >&2
    exit 1
fi
if [ "$(head -c 4 "$2" 2>/dev/null)" != "xar!" ] || ! mkdir -p -- "$3" ||
   ! bsdtar -xf "$2" -C "$3" 2>/dev/null; then
    rm -rf -- "$3"
    echo "Error: Could not open package for expansion: $2" >&2
    exit 1
fi
exit 0
)sh";

}  // namespace

FakeMacTools::FakeMacTools(std::filesystem::path root) : root_(std::move(root)) {
    for (MacTool tool : kFaked) {
        const auto place = placeOf(tool);
        fakes_.emplace(tool,
                       std::make_unique<FakeTool>(place.parent_path(), place.filename().string()));
        render(tool);
    }
}

FakeMacTools::~FakeMacTools() = default;

std::filesystem::path FakeMacTools::placeOf(MacTool tool) const {
    return root_ / std::filesystem::path(macPaths(tool)[0]).relative_path();
}

MacTools FakeMacTools::tools() const {
    MacTools::Overrides overrides;
    for (MacTool tool : allMacTools()) {
        overrides.emplace(tool, placeOf(tool));
    }
    return MacTools(std::move(overrides));
}

std::vector<std::vector<std::string>> FakeMacTools::calls(MacTool tool) const {
    auto found = fakes_.find(tool);
    return found == fakes_.end() ? std::vector<std::vector<std::string>>{} : found->second->calls();
}

FakeMacTools& FakeMacTools::remove(MacTool tool) {
    if (auto found = fakes_.find(tool); found != fakes_.end()) {
        std::filesystem::remove(found->second->path());
        fakes_.erase(found);
    }
    return *this;
}

FakeMacTools& FakeMacTools::when(MacTool tool, std::string glob, FakeTool::Behaviour answer) {
    add(tool, Rule{std::nullopt, std::move(glob), std::move(answer)});
    return *this;
}

void FakeMacTools::add(MacTool tool, Rule rule) {
    rules_[tool].push_back(std::move(rule));
    render(tool);
}

FakeMacTools& FakeMacTools::signedCode(const std::filesystem::path& code, FakeSignature signature) {
    const auto path = code.string();
    add(MacTool::codesign, Rule{std::nullopt, "--verify* " + path, {}});
    add(MacTool::codesign,
        Rule{std::nullopt, "-d* " + path, {.err = describeText(path, signature)}});
    return *this;
}

FakeMacTools& FakeMacTools::unsignedCode(const std::filesystem::path& code) {
    const auto path = code.string();
    add(MacTool::codesign,
        Rule{std::nullopt, "--verify* " + path, {.err = notSigned(path), .exitCode = 1}});
    add(MacTool::codesign,
        Rule{std::nullopt, "-d* " + path, {.err = notSigned(path), .exitCode = 1}});
    return *this;
}

FakeMacTools& FakeMacTools::brokenSeal(const std::filesystem::path& code, FakeSignature signature) {
    const auto path = code.string();
    add(MacTool::codesign,
        Rule{std::nullopt,
             "--verify* " + path,
             {.err = path + ": a sealed resource is missing or invalid\n", .exitCode = 1}});
    add(MacTool::codesign,
        Rule{std::nullopt, "-d* " + path, {.err = describeText(path, signature)}});
    return *this;
}

FakeMacTools& FakeMacTools::gatekeeperAccepts(const std::filesystem::path& item,
                                              AssessmentType type, std::string source,
                                              std::optional<std::string> origin) {
    const auto path = item.string();
    std::string err = path + ": accepted\nsource=" + source + "\n";
    if (origin) {
        err += "origin=" + *origin + "\n";
    }
    add(MacTool::spctl,
        Rule{std::nullopt,
             "--assess --type " + std::string(assessmentTypeName(type)) + "* " + path,
             {.err = std::move(err)}});
    return *this;
}

FakeMacTools& FakeMacTools::gatekeeperRejects(const std::filesystem::path& item,
                                              AssessmentType type, std::string source) {
    const auto path = item.string();
    add(MacTool::spctl,
        Rule{std::nullopt,
             "--assess --type " + std::string(assessmentTypeName(type)) + "* " + path,
             {.err = path + ": rejected\nsource=" + source + "\n", .exitCode = 3}});
    return *this;
}

FakeMacTools& FakeMacTools::gatekeeperSetting(bool assessmentsEnabled, bool developerIDEnabled) {
    setting_ = {assessmentsEnabled, developerIDEnabled};
    render(MacTool::spctl);
    return *this;
}

FakeMacTools& FakeMacTools::signedPackage(const std::filesystem::path& package, std::string holder,
                                          std::string team) {
    const std::string out =
        "Package \"" + package.filename().string() +
        "\":\n"
        "   Status: signed by a developer certificate issued by Apple for distribution\n"
        "   Certificate Chain:\n"
        "    1. Developer ID Installer: " +
        holder + " (" + team +
        ")\n"
        "    2. Developer ID Certification Authority\n"
        "    3. Apple Root CA\n";
    add(MacTool::pkgutil,
        Rule{std::vector<std::string>{"--check-signature", package.string()}, {}, {.out = out}});
    return *this;
}

FakeMacTools& FakeMacTools::unsignedPackage(const std::filesystem::path& package) {
    add(MacTool::pkgutil,
        Rule{std::vector<std::string>{"--check-signature", package.string()},
             {},
             {.out = "Package \"" + package.filename().string() + "\":\n   Status: no signature\n",
              .exitCode = 1}});
    return *this;
}

FakeMacTools& FakeMacTools::receipt(FakeReceipt receipt) {
    receipts_.push_back(std::move(receipt));
    render(MacTool::pkgutil);
    return *this;
}

FakeMacTools& FakeMacTools::launchdJob(FakeLaunchdJob job) {
    jobs_.push_back(std::move(job));
    render(MacTool::launchctl);
    return *this;
}

FakeMacTools& FakeMacTools::systemUpdates(std::vector<FakeSystemUpdate> updates) {
    updates_ = std::move(updates);
    render(MacTool::softwareupdate);
    return *this;
}

std::vector<FakeMacTools::Rule> FakeMacTools::generatedRules(MacTool tool) const {
    std::vector<Rule> rules;
    auto exact = [&](std::vector<std::string> args, FakeTool::Behaviour answer) {
        rules.push_back(Rule{std::move(args), {}, std::move(answer)});
    };
    auto glob = [&](std::string pattern, FakeTool::Behaviour answer) {
        rules.push_back(Rule{std::nullopt, std::move(pattern), std::move(answer)});
    };

    switch (tool) {
        case MacTool::codesign:
            // Silence would read as a valid signature; a fake without a rule has no opinion.
            glob("*", {.script = "printf 'fake codesign: no answer scripted for: %s\\n' \"$*\" "
                                 ">&2\nexit 97\n"});
            break;
        case MacTool::spctl: {
            const auto [assessments, developerID] = setting_.value_or(std::pair{true, true});
            const std::string first =
                std::string("assessments ") + (assessments ? "enabled" : "disabled") + "\n";
            const std::string second =
                std::string("developer id ") + (developerID ? "enabled" : "disabled") + "\n";
            exact({"--status", "--verbose"}, {.out = first + second});
            exact({"--status"}, {.out = first});
            break;
        }
        case MacTool::pkgutil: {
            std::string all;
            std::string quotedIds;
            for (const auto& r : receipts_) {
                all += r.identifier + "\n";
                quotedIds += " " + shellWord(r.identifier);
            }
            exact({"--pkgs"}, {.out = all});
            // The pattern is an extended regular expression over whole identifiers.
            glob("--pkgs=*",
                 {.script = receipts_.empty() ? std::string("exit 1\n")
                                              : "fake_found=$(printf '%s\\n'" + quotedIds +
                                                    " | grep -E -x -e \"${1#--pkgs=}\") || exit 1\n"
                                                    "printf '%s\\n' \"$fake_found\"\nexit 0\n"});
            for (const auto& r : receipts_) {
                PlistValue::Dict info{{"pkgid", r.identifier},
                                      {"pkg-version", r.version},
                                      {"volume", r.volume},
                                      {"install-location", r.installLocation},
                                      {"install-time", std::int64_t{1700000000}}};
                exact({"--pkg-info-plist", r.identifier},
                      {.out = encodePlist(info, PlistFormat::xml)});
                std::vector<std::string> listed = r.directories;
                listed.insert(listed.end(), r.files.begin(), r.files.end());
                std::sort(listed.begin(), listed.end());
                std::string files;
                for (const auto& f : listed) {
                    files += f + "\n";
                }
                std::string dirs;
                for (const auto& d : r.directories) {
                    dirs += d + "\n";
                }
                exact({"--files", r.identifier}, {.out = files});
                exact({"--files", r.identifier, "--only-dirs"}, {.out = dirs});
            }
            const std::string noReceipt =
                "printf \"No receipt for '%s' found at '/'.\\n\" \"$2\" >&2\nexit 1\n";
            glob("--pkg-info-plist *", {.script = noReceipt});
            glob("--files *", {.script = noReceipt});
            glob("--expand * *", {.script = kExpandScript});
            break;
        }
        case MacTool::installer:
            glob("*", {.script = kInstallerScript});
            break;
        case MacTool::launchctl: {
            std::string list = "PID\tStatus\tLabel\n";
            for (const auto& job : jobs_) {
                list += (job.pid ? std::to_string(*job.pid) : std::string("-")) + "\t" +
                        std::to_string(job.lastExitStatus) + "\t" + job.label + "\n";
                std::string detail =
                    "{\n\t\"Label\" = \"" + escaped(job.label) +
                    "\";\n\t\"LastExitStatus\" = " + std::to_string(job.lastExitStatus) + ";\n";
                if (job.pid) {
                    detail += "\t\"PID\" = " + std::to_string(*job.pid) + ";\n";
                }
                detail += "\t\"Program\" = \"" + escaped(job.program) +
                          "\";\n\t\"ProgramArguments\" = (\n\t\t\"" + escaped(job.program) +
                          "\";\n\t);\n};\n";
                exact({"list", job.label}, {.out = detail});
                std::string print = job.domain + "/" + job.label +
                                    " = {\n\tactive count = " + (job.pid ? "1" : "0") +
                                    "\n\tstate = " + (job.pid ? "running" : "not running") +
                                    "\n\tprogram = " + job.program + "\n";
                if (job.pid) {
                    print += "\tpid = " + std::to_string(*job.pid) + "\n";
                }
                print += "}\n";
                exact({"print", job.domain + "/" + job.label}, {.out = print});
                exact({"remove", job.label}, {});
            }
            exact({"list"}, {.out = list});
            glob("list *",
                 {.script = "printf 'Could not find service \"%s\" in domain for port\\n' \"$2\" "
                            ">&2\nexit 113\n"});
            glob("print *", {.script = "printf 'Bad request.\\nCould not find service \"%s\"\\n' "
                                       "\"$2\" >&2\nexit 113\n"});
            glob("remove *", {.err = "Could not find specified service\n", .exitCode = 113});
            break;
        }
        case MacTool::softwareupdate: {
            std::string out = "Software Update Tool\n\nFinding available software\n";
            if (updates_.empty()) {
                glob("--list*", {.out = out, .err = "No new software available.\n"});
                break;
            }
            out += "Software Update found the following new or updated software:\n";
            for (const auto& u : updates_) {
                out += "* Label: " + u.label + "\n\tTitle: " + u.title + ", Version: " + u.version +
                       ", Size: " + std::to_string(u.sizeKiB) + "KiB,";
                if (u.recommended) {
                    out += " Recommended: YES,";
                }
                if (!u.action.empty()) {
                    out += " Action: " + u.action + ",";
                }
                out += "\n";
            }
            glob("--list*", {.out = out});
            break;
        }
        default:
            break;
    }
    return rules;
}

void FakeMacTools::render(MacTool tool) {
    auto found = fakes_.find(tool);
    if (found == fakes_.end()) {
        return;  // taken away; nothing to write
    }
    FakeTool& fake = *found->second;
    fake.clearScenarios();
    auto apply = [&fake](const Rule& rule) {
        auto& scenario = rule.exact ? fake.whenArgs(*rule.exact) : fake.whenGlob(rule.glob);
        scenario.answer(rule.answer);
    };
    const auto& custom = rules_[tool];
    for (auto rule = custom.rbegin(); rule != custom.rend(); ++rule) {
        apply(*rule);
    }
    for (const auto& rule : generatedRules(tool)) {
        apply(rule);
    }
}

}  // namespace quellmark::testing
