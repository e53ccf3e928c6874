// The root script of a privileged batch: the swap, package and failure-only blocks, their
// assembly behind the prologue, the script identity, and the reading of the result lines.

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/RootScriptPrologue.hpp"
#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark {

namespace {

// The swap block. "@@<path>@@" is a tool or place under the platform root, the capitalised
// names are the entry's values as shell words (or, for the opening's parts and the journal
// refusals, shell text made here). Every guarded command checks `qmj_uncut` first, so once the
// step timer has taken the gate nothing long starts and nothing is moved.
constexpr std::string_view kSwapBlock = R"qms(quellmark_ok=0
quellmark_untrusted=0
quellmark_journal=''
quellmark_step=prepare-work
quellmark_work=$(@@/usr/bin/mktemp@@ -d @@/private/var/tmp@@/quellmark.XXXXXXXX) || quellmark_work=''
if [ -n "$quellmark_work" ]; then
    quellmark_step=copy-archive
    qmj_announce @@ID@@
    # Root copies only a regular file and checks its copy, so no link it is handed is followed.
    if [ -f @@ARCHIVE@@ ] && [ ! -L @@ARCHIVE@@ ] &&
        @@/bin/cp@@ -P @@ARCHIVE@@ @@WORK_COPY@@ 2>/dev/null &&
        [ -f @@WORK_COPY@@ ] && [ ! -L @@WORK_COPY@@ ]; then
        quellmark_step=verify-archive
        @@/usr/sbin/chown@@ root:wheel @@WORK_COPY@@ 2>/dev/null
        @@/bin/chmod@@ 600 @@WORK_COPY@@ 2>/dev/null
    fi
    quellmark_hash=''
    if qmj_uncut; then
        qmj_announce @@ID@@
        quellmark_hash=$(@@/usr/bin/shasum@@ -a 256 @@WORK_COPY@@ 2>/dev/null | @@/usr/bin/awk@@ '{print $1}')
    fi
    if qmj_uncut && [ "$quellmark_hash" = @@SHA@@ ]; then
        quellmark_step=open-archive
        qmj_announce @@ID@@
@@PREPARATION@@
        if qmj_uncut && @@EXTRACTION@@; then
            quellmark_payload="$quellmark_work/unpacked/"@@REL@@
            # Finder information and resource forks are file-system noise, not signed content.
            qmj_strip_detritus "$quellmark_payload"
            quellmark_trusted=0
            quellmark_step=verify-payload
            qmj_announce @@ID@@
            # Trust out of nothing the caller supplied: Apple's anchor and Gatekeeper.
            if qmj_uncut &&
                @@/usr/bin/codesign@@ --verify --deep --strict -R '=anchor apple generic' "$quellmark_payload" 1>&2 &&
                @@/usr/sbin/spctl@@ --assess --type execute "$quellmark_payload" 1>&2; then
                quellmark_trusted=1
                quellmark_step=verify-identity
                qmj_announce @@ID@@
            elif qmj_uncut; then
                # A check the timer ended says nothing about the payload.
                quellmark_untrusted=1
            fi
            quellmark_id=''
            quellmark_team=''
            if qmj_uncut && [ "$quellmark_trusted" = 1 ]; then
                quellmark_id=$(@@/usr/libexec/PlistBuddy@@ -c 'Print :CFBundleIdentifier' "$quellmark_payload/Contents/Info.plist" 2>/dev/null)
                quellmark_team=$(@@/usr/bin/codesign@@ -dvv "$quellmark_payload" 2>&1 | @@/usr/bin/sed@@ -n 's/^TeamIdentifier=//p' | @@/usr/bin/head@@ -n 1)
            fi
            if qmj_uncut && [ "$quellmark_trusted" = 1 ] &&
                [ "$quellmark_id" = @@ID@@ ] && [ "$quellmark_team" = @@TEAM@@ ] &&
                qmj_installed @@DEST@@ @@ID@@ @@TEAM@@ @@OWNER@@ &&
                @@/usr/bin/codesign@@ --verify --deep --strict "$quellmark_payload" 1>&2; then
                quellmark_step=stage-payload
                qmj_announce @@ID@@
                # Both sides wait beside the installed app under its own name, so each swap is a
                # rename within one file system.
                quellmark_stage_dir=@@PARENT@@'/'@@STAGE_NAME@@
                quellmark_stage="$quellmark_stage_dir/"@@NAME@@
                quellmark_old_dir=@@PARENT@@'/'@@OLD_NAME@@
                quellmark_old="$quellmark_old_dir/"@@NAME@@
                if qmj_uncut &&
                    quellmark_step='stage-payload: the staging folder could not be created' &&
                    @@/bin/mkdir@@ "$quellmark_stage_dir" &&
                    quellmark_step='stage-payload: the rollback folder could not be created' &&
                    @@/bin/mkdir@@ "$quellmark_old_dir" &&
                    quellmark_step='stage-payload: the app could not be copied beside the installed app' &&
                    @@/usr/bin/ditto@@ "$quellmark_payload" "$quellmark_stage" 1>&2 &&
                    quellmark_step='stage-payload: the installed app visibility could not be preserved' &&
                    qmj_preserve_visibility @@DEST@@ "$quellmark_stage"; then
                    quellmark_step=verify-stage
                    qmj_announce @@ID@@
                    # The new copy takes the installed app's own owner and loses any set-id bit.
                    quellmark_owner=''
                    if qmj_uncut; then
                        quellmark_owner=$(@@/usr/bin/stat@@ -f '%u:%g' @@DEST@@ 2>/dev/null)
                        if [ -n "$quellmark_owner" ]; then
                            @@/usr/sbin/chown@@ -R -h "$quellmark_owner" "$quellmark_stage" 1>&2
                        fi
                        @@/bin/chmod@@ -R ug-s "$quellmark_stage" 1>&2
                    fi
                    if qmj_uncut; then
                        qmj_strip_detritus "$quellmark_stage"
                    fi
                    quellmark_stage_ok=0
                    if ! qmj_uncut; then
                        :
                    elif [ ! -d "$quellmark_stage" ] || [ -L "$quellmark_stage" ]; then
                        quellmark_step='verify-stage: the staged app was missing'
                    elif [ "$(@@/usr/libexec/PlistBuddy@@ -c 'Print :CFBundleIdentifier' "$quellmark_stage/Contents/Info.plist" 2>/dev/null)" != @@ID@@ ]; then
                        quellmark_step='verify-stage: its bundle id did not match'
                    elif [ "$(@@/usr/bin/codesign@@ -dvv "$quellmark_stage" 2>&1 | @@/usr/bin/sed@@ -n 's/^TeamIdentifier=//p' | @@/usr/bin/head@@ -n 1)" != @@TEAM@@ ]; then
                        quellmark_step='verify-stage: its team did not match'
                    elif qmj_verify "$quellmark_stage"; then
                        quellmark_stage_ok=1
                    else
                        quellmark_reason=$(qmj_reason "$quellmark_stage" "$qmj_refusal")
                        quellmark_step="verify-stage: codesign refused${quellmark_reason:+: $quellmark_reason}"
                    fi
                    if [ "$quellmark_stage_ok" = 1 ]; then
                        quellmark_stage_inode=$(qmj_inode "$quellmark_stage")
                        quellmark_icon="$quellmark_work/icon"
                        qmj_uncut && qmj_keep_icon @@DEST@@ "$quellmark_icon" || quellmark_icon=''
                        quellmark_tags="$quellmark_work/tags"
                        qmj_uncut && qmj_keep_tags @@DEST@@ "$quellmark_tags" || quellmark_tags=''
                        quellmark_step=version-and-journal
                        qmj_announce @@ID@@
                        # Nothing moves when the app's view of either copy is out of date.
                        quellmark_installed_version=$(qmj_version @@DEST@@ CFBundleShortVersionString)
                        quellmark_installed_build=$(qmj_version @@DEST@@ CFBundleVersion)
                        quellmark_staged_version=$(qmj_version "$quellmark_stage" CFBundleShortVersionString)
                        quellmark_staged_build=$(qmj_version "$quellmark_stage" CFBundleVersion)
                        if [ "$quellmark_installed_version" != @@IV@@ ] || [ "$quellmark_installed_build" != @@IB@@ ]; then
                            quellmark_step="version-and-journal: the installed copy reports $(qmj_reading "$quellmark_installed_version" "$quellmark_installed_build" @@IV@@ @@IB@@)"
                        elif [ "$quellmark_staged_version" != @@PV@@ ] || [ "$quellmark_staged_build" != @@PB@@ ]; then
                            quellmark_step="version-and-journal: the staged copy reports $(qmj_reading "$quellmark_staged_version" "$quellmark_staged_build" @@PV@@ @@PB@@)"
                        elif qmj_uncut && quellmark_journal=$(qmj_record @@DEST@@ "$quellmark_stage" "$quellmark_old" @@ID@@); then
                            # From here to the recovery nothing may end the swap: whichever side
                            # makes the gate first is the only one that goes on.
                            if @@/bin/mkdir@@ "$quellmark_work/gate" 2>/dev/null; then
                                quellmark_step=move-original
                                if @@/bin/mv@@ @@DEST@@ "$quellmark_old"; then
                                    quellmark_step=move-replacement
                                    if @@/bin/mv@@ "$quellmark_stage" @@DEST@@ &&
                                        [ "$(qmj_inode @@DEST@@)" = "$quellmark_stage_inode" ]; then
                                        quellmark_ok=1
                                    fi
                                fi
                            fi
                        else
                            case $? in
@@JOURNAL_REFUSALS@@
                            esac
                        fi
                        if [ -n "$quellmark_journal" ]; then
                            qmj_recover_one "$quellmark_journal" "$$"
                        fi
                        # Icon and tags go on after every check, never before one.
                        if [ "$quellmark_ok" = 1 ] && [ -n "$quellmark_journal" ] && [ ! -e "$quellmark_journal" ] &&
                            [ -n "$quellmark_owner" ]; then
                            if [ -n "$quellmark_icon" ]; then
                                qmj_put_icon "$quellmark_icon" @@DEST@@ "${quellmark_owner%%:*}" "${quellmark_owner#*:}" @@ID@@
                            fi
                            if [ -n "$quellmark_tags" ]; then
                                qmj_put_tags "$quellmark_tags" @@DEST@@ @@ID@@
                            fi
                        fi
                    fi
                fi
                if [ -z "$quellmark_journal" ]; then @@/bin/rm@@ -rf "$quellmark_stage"; fi
                @@/bin/rmdir@@ "$quellmark_stage_dir" "$quellmark_old_dir" 2>/dev/null
            fi
        fi
    fi
@@TEARDOWN@@    @@/bin/rm@@ -rf "$quellmark_work"
fi
@@RESULT_LINES@@
if [ "$quellmark_ok" != 1 ]; then
    @@/usr/bin/printf@@ 'QUELLMARK_DIAGNOSTIC %s %s\n' @@ID@@ "$quellmark_step"
elif [ "$qmj_metadata_ignored" = 1 ]; then
    @@/usr/bin/printf@@ 'QUELLMARK_NOTE %s %s\n' @@ID@@ finder-metadata-ignored
fi)qms";

// The package block. Root decides the package's trust for itself; the installer starts only
// once this block holds the gate, so the step timer cuts before it or not at all.
constexpr std::string_view kPackageBlock = R"qms(quellmark_ok=0
quellmark_untrusted=0
quellmark_work=$(@@/usr/bin/mktemp@@ -d @@/private/var/tmp@@/quellmark-pkg.XXXXXXXX) || quellmark_work=''
if [ -n "$quellmark_work" ]; then
    quellmark_step=check-package
    qmj_announce @@ID@@
    # Root copies only a regular file and checks its copy, so no link it is handed is followed.
    if [ -f @@PKG@@ ] && [ ! -L @@PKG@@ ] &&
        @@/bin/cp@@ -P @@PKG@@ "$quellmark_work/payload.pkg" 2>/dev/null &&
        [ -f "$quellmark_work/payload.pkg" ] && [ ! -L "$quellmark_work/payload.pkg" ]; then
        @@/usr/sbin/chown@@ root:wheel "$quellmark_work/payload.pkg" 2>/dev/null
        @@/bin/chmod@@ 600 "$quellmark_work/payload.pkg" 2>/dev/null
    else
        @@/bin/rm@@ -f "$quellmark_work/payload.pkg" 2>/dev/null
    fi
    quellmark_hash=''
    qmj_uncut && quellmark_hash=$(@@/usr/bin/shasum@@ -a 256 "$quellmark_work/payload.pkg" 2>/dev/null | @@/usr/bin/awk@@ '{print $1}')
    # Gatekeeper can be switched off, and then accepts anything; an unsigned package always
    # fails the signature check. A check the timer ended is no refusal.
    if [ "$quellmark_hash" = @@SHA@@ ] &&
        ! { @@/usr/sbin/pkgutil@@ --check-signature "$quellmark_work/payload.pkg" 1>&2 &&
            @@/usr/sbin/spctl@@ --assess --type install "$quellmark_work/payload.pkg" 1>&2; } &&
        qmj_uncut; then
        quellmark_untrusted=1
    fi
@@CONTINUITY@@
    # The installer's own scripts may neither read the rest of the batch nor print a result line.
    if [ "$quellmark_hash" = @@SHA@@ ] && [ "$quellmark_untrusted" = 0 ] &&
        @@/bin/mkdir@@ "$quellmark_work/gate" 2>/dev/null; then
        if @@/usr/sbin/installer@@ -pkg "$quellmark_work/payload.pkg" -target @@TARGET@@ </dev/null 1>&2; then
            quellmark_ok=1
        fi
    fi
    @@/bin/rm@@ -rf "$quellmark_work"
fi
@@RESULT_LINES@@)qms";

// The team of the package's first certificate, read from the file root is about to run.
constexpr std::string_view kPackageContinuity =
    R"qms(    if [ "$quellmark_untrusted" = 0 ] && [ "$quellmark_hash" = @@SHA@@ ] && qmj_uncut; then
        quellmark_pkg_team=$(@@/usr/sbin/pkgutil@@ --check-signature "$quellmark_work/payload.pkg" 2>/dev/null |
            @@/usr/bin/sed@@ -nE 's/^[[:space:]]*1\. .*\(([A-Za-z0-9]+)\)[[:space:]]*$/\1/p' | @@/usr/bin/head@@ -n 1)
        if [ "$quellmark_pkg_team" != @@TEAM@@ ] && qmj_uncut; then
            quellmark_untrusted=1
        fi
    fi)qms";

constexpr std::string_view kResultLines = R"qms(if [ "$quellmark_ok" = 1 ]; then
    @@/usr/bin/printf@@ '%s\n' @@OK_LINE@@
elif [ "$quellmark_untrusted" = 1 ]; then
    @@/usr/bin/printf@@ '%s\n' @@UNTRUSTED_LINE@@
else
    @@/usr/bin/printf@@ '%s\n' @@FAILED_LINE@@
fi)qms";

constexpr std::string_view kRefusedShapeComment =
    "# refused: an entry arrived in a shape preparation never produces";
constexpr std::string_view kCanonicalStageToken = "canonical";

std::string scriptResultLines(const std::filesystem::path& platformRoot, std::string_view id) {
    const std::string bundleID(id);
    return root_script::render(platformRoot, kResultLines,
                               {{"OK_LINE", shellWord("QUELLMARK_OK " + bundleID)},
                                {"UNTRUSTED_LINE", shellWord("QUELLMARK_UNTRUSTED " + bundleID)},
                                {"FAILED_LINE", shellWord("QUELLMARK_FAILED " + bundleID)}});
}

std::string scriptIndented(const std::vector<std::string>& lines, std::string_view indent) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += indent;
        text += line;
    }
    return text;
}

// The `case` arms that name a `qmj_record` refusal by its status.
std::string scriptJournalRefusalArms() {
    constexpr std::string_view indent = "                                ";
    std::string arms;
    for (int status = 11; status <= 18; ++status) {
        arms +=
            std::string(indent) + std::to_string(status) + ") quellmark_step=" +
            shellWord("version-and-journal: " + std::string(root_script::journalRefusal(status))) +
            " ;;\n";
    }
    arms += std::string(indent) + "*) quellmark_step=" +
            shellWord("version-and-journal: " + std::string(root_script::journalRefusal(0))) +
            " ;;";
    return arms;
}

// The parent folder and the last component of an installed bundle's path, as of a file URL.
std::pair<std::string, std::string> scriptParentAndName(std::string_view destination) {
    std::string path(destination);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.rfind('/');
    std::string parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    return {parent.empty() ? "/" : parent, path.substr(slash + 1)};
}

std::string scriptFreshToken() {
    return Uuid::random().string();
}

std::string scriptSha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 0x0F]);
    }
    return hex;
}

// Every newline character the result reader splits at: LF, CR, VT, FF, NEL, LS and PS.
std::vector<std::string_view> scriptOutputLines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    auto finish = [&](std::size_t end, std::size_t width) {
        if (end > start) {
            lines.push_back(output.substr(start, end - start));
        }
        i = end + width;
        start = i;
    };
    while (i < output.size()) {
        const auto c = static_cast<unsigned char>(output[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            finish(i, 1);
        } else if (c == 0xC2 && i + 1 < output.size() &&
                   static_cast<unsigned char>(output[i + 1]) == 0x85) {
            finish(i, 2);
        } else if (c == 0xE2 && i + 2 < output.size() &&
                   static_cast<unsigned char>(output[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(output[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(output[i + 2]) == 0xA9)) {
            finish(i, 3);
        } else {
            ++i;
        }
    }
    if (start < output.size()) {
        lines.push_back(output.substr(start));
    }
    return lines;
}

// A keyword and the rest after its first space; spaces before the keyword are skipped.
std::optional<std::pair<std::string_view, std::string_view>> scriptKeywordAndRest(
    std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    line.remove_prefix(first);
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{line.substr(0, space), line.substr(space + 1)};
}

// The bundle id and text of a diagnostic or note line. The line follows its entry's result line,
// so a bundle id with spaces is told by the longest one already read that the line begins with;
// otherwise the id ends at the first space.
std::optional<std::pair<std::string_view, std::string_view>> scriptBundleAndText(
    std::string_view rest, const PrivilegedSwap::Outcomes& outcomes) {
    std::size_t longest = 0;
    for (const auto& [bundleID, outcome] : outcomes) {
        if (bundleID.size() > longest && rest.size() > bundleID.size() + 1 &&
            rest.starts_with(bundleID) && rest[bundleID.size()] == ' ') {
            longest = bundleID.size();
        }
    }
    if (longest > 0) {
        return std::pair{rest.substr(0, longest), rest.substr(longest + 1)};
    }
    return scriptKeywordAndRest(rest);
}

}  // namespace

std::optional<PrivilegedSwap::ArchiveOpening> PrivilegedSwap::opening(
    ArchiveFormat format, std::string_view payloadRelativePath,
    const std::filesystem::path& platformRoot) {
    auto rendered = [&](std::string_view text) {
        return root_script::render(platformRoot, text, {});
    };
    ArchiveOpening opening;
    opening.preparation.push_back(rendered(R"(@@/bin/mkdir@@ "$quellmark_work/unpacked")"));
    switch (format) {
        case ArchiveFormat::zip:
            opening.fileName = "payload.zip";
            opening.extraction = rendered(
                R"(@@/usr/bin/ditto@@ -x -k "$quellmark_work/payload.zip" "$quellmark_work/unpacked")");
            return opening;
        case ArchiveFormat::tarball:
            // tar tells the compression by itself.
            opening.fileName = "payload.tar";
            opening.extraction = rendered(
                R"(@@/usr/bin/tar@@ -xf "$quellmark_work/payload.tar" -C "$quellmark_work/unpacked")");
            return opening;
        case ArchiveFormat::dmg: {
            // The image is unpacked into root's own work folder, never mounted: what root judges
            // and copies is then a plain tree it can clear of Finder metadata, and 7-Zip refuses
            // links that lead out of it. Its output goes to standard error, away from the result
            // lines.
            opening.fileName = "payload.dmg";
            const auto parts = wire_text::split(payloadRelativePath, '/', true);
            if (parts.size() == 2) {
                opening.preparation.push_back(
                    rendered(R"(@@/bin/mkdir@@ "$quellmark_work/unpacked/")") +
                    shellWord(parts.front()));
            }
            opening.extraction = rendered(
                R"(@@/usr/bin/7z@@ x -y -bd -p -o"$quellmark_work/unpacked" -- "$quellmark_work/payload.dmg" </dev/null 1>&2)");
            return opening;
        }
        case ArchiveFormat::package:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string PrivilegedSwap::failureOnlyBlock(std::string_view bundleID) {
    if (!wire_text::isNonEmptyPlainText(bundleID, 200)) {
        return std::string(kRefusedShapeComment);
    }
    return "/usr/bin/printf '%s\\n' " + shellWord("QUELLMARK_FAILED " + std::string(bundleID));
}

std::string PrivilegedSwap::swapBlock(const PrivilegedSwapWire::Swap& entry, std::size_t index,
                                      std::string_view stageToken,
                                      const std::filesystem::path& platformRoot) {
    const auto format = archive_format::fromRawValue(entry.archiveFormat);
    const auto open =
        format ? opening(*format, entry.payloadRelativePath, platformRoot) : std::nullopt;
    if (!open || !entry.installedVersion || !entry.payloadVersion ||
        PayloadVersionPolicy::refusal(*entry.payloadVersion, *entry.installedVersion, false)) {
        return failureOnlyBlock(entry.bundleID);
    }
    const auto [parent, name] = scriptParentAndName(entry.destinationPath);
    const std::string suffix = std::to_string(index) + "-" + std::string(stageToken);
    root_script::Words words{
        {"ID", shellWord(entry.bundleID)},
        {"ARCHIVE", shellWord(entry.archivePath)},
        {"SHA", shellWord(unicode::lowercased(entry.archiveSHA256))},
        {"REL", shellWord(entry.payloadRelativePath)},
        {"DEST", shellWord(entry.destinationPath)},
        {"PARENT", shellWord(parent)},
        {"NAME", shellWord(name)},
        {"OWNER", shellWord(entry.owner)},
        {"TEAM", shellWord(entry.expectedTeamID)},
        {"IV", shellWord(entry.installedVersion->marketing)},
        {"IB", shellWord(entry.installedVersion->build)},
        {"PV", shellWord(entry.payloadVersion->marketing)},
        {"PB", shellWord(entry.payloadVersion->build)},
        {"STAGE_NAME", shellWord(".quellmark-new-" + suffix)},
        {"OLD_NAME", shellWord(".quellmark-old-" + suffix)},
        {"WORK_COPY", "\"$quellmark_work/" + open->fileName + "\""},
        {"PREPARATION", scriptIndented(open->preparation, "        ")},
        {"EXTRACTION", open->extraction},
        {"TEARDOWN",
         open->teardown.empty() ? std::string() : scriptIndented(open->teardown, "    ") + "\n"},
        {"JOURNAL_REFUSALS", scriptJournalRefusalArms()},
        {"RESULT_LINES", scriptResultLines(platformRoot, entry.bundleID)},
    };
    return root_script::render(platformRoot, kSwapBlock, words);
}

std::string PrivilegedSwap::pkgBlock(const PrivilegedSwapWire::Package& entry,
                                     const std::filesystem::path& platformRoot) {
    root_script::Words words{
        {"ID", shellWord(entry.bundleID)},
        {"PKG", shellWord(entry.packagePath)},
        {"SHA", shellWord(unicode::lowercased(entry.archiveSHA256))},
        {"TEAM", shellWord(entry.expectedTeamID.value_or(""))},
        {"TARGET", shellWord(root_script::placeUnder(platformRoot, "/").string())},
        {"RESULT_LINES", scriptResultLines(platformRoot, entry.bundleID)},
    };
    words.emplace("CONTINUITY", entry.expectedTeamID
                                    ? root_script::render(platformRoot, kPackageContinuity, words)
                                    : std::string("    # No team is expected: none is read."));
    return root_script::render(platformRoot, kPackageBlock, words);
}

std::string PrivilegedSwap::script(const std::vector<PrivilegedSwapWire>& prepared,
                                   const std::function<std::string()>& stageToken,
                                   const std::filesystem::path& platformRoot) {
    std::string text = root_script::prologue(platformRoot);
    for (std::size_t index = 0; index < prepared.size(); ++index) {
        const auto& entry = prepared[index];
        text += '\n';
        if (!entry.isWellFormed()) {
            text += failureOnlyBlock(entry.bundleID());
        } else if (const auto* swap = std::get_if<PrivilegedSwapWire::Swap>(&entry.request)) {
            text += swapBlock(*swap, index, stageToken(), platformRoot);
        } else {
            text += pkgBlock(std::get<PrivilegedSwapWire::Package>(entry.request), platformRoot);
        }
    }
    text += '\n';
    return text;
}

std::string PrivilegedSwap::script(const std::vector<PrivilegedSwapWire>& prepared,
                                   const std::filesystem::path& platformRoot) {
    return script(prepared, scriptFreshToken, platformRoot);
}

const std::vector<PrivilegedSwapWire>& PrivilegedSwap::canonicalScriptEntries() {
    static const std::vector<PrivilegedSwapWire> entries = [] {
        const std::string folder = "/private/var/tmp/quellmark-canonical/";
        std::string digest;
        for (int i = 0; i < 32; ++i) {
            digest += "ab";
        }
        const std::string team(10, 'A');
        auto swap = [&](std::string file, std::string format) {
            return PrivilegedSwapWire::swap({
                .bundleID = "com.quellmark.canonical.swap",
                .archivePath = folder + file,
                .archiveSHA256 = digest,
                .archiveFormat = std::move(format),
                .payloadRelativePath = "Canonical.app",
                .destinationPath = "/Applications/Canonical.app",
                .owner = "root",
                .group = "wheel",
                .expectedTeamID = team,
                .installedVersion = BundleVersionSnapshot{"1.0.0", "1"},
                .payloadVersion = BundleVersionSnapshot{"2.0.0", "2"},
                .payloadBytes = std::nullopt,
            });
        };
        auto package = [&](std::string id, std::string path, std::optional<std::string> teamID) {
            return PrivilegedSwapWire::pkg(
                {std::move(id), std::move(path), digest, std::move(teamID), std::nullopt});
        };
        return std::vector<PrivilegedSwapWire>{
            swap("payload.zip", "zip"),
            swap("payload.dmg", "dmg"),
            swap("payload.tar.gz", "tarball"),
            package("com.quellmark.canonical.pkg", folder + "payload.pkg", std::nullopt),
            package("com.quellmark.canonical.pkg", folder + "continuity.pkg", team),
            package("com.quellmark.canonical.refused", folder + "payload.zip", std::nullopt),
            package(std::string(1, '\x01'), "/private/var/tmp/x.pkg", std::nullopt),
        };
    }();
    return entries;
}

std::string PrivilegedSwap::canonicalScript() {
    return script(
        canonicalScriptEntries(), [] { return std::string(kCanonicalStageToken); }, "/");
}

const std::string& PrivilegedSwap::scriptIdentity() {
    static const std::string identity = scriptSha256Hex(canonicalScript());
    return identity;
}

PrivilegedSwap::BatchReport PrivilegedSwap::report(std::string_view output) {
    BatchReport report;
    Texts diagnostics;
    Texts notes;
    for (const auto line : scriptOutputLines(output)) {
        const auto split = scriptKeywordAndRest(line);
        if (!split) {
            continue;
        }
        const auto [keyword, rest] = *split;
        const std::string bundleID(rest);
        if (keyword == "QUELLMARK_OK") {
            report.outcomes[bundleID] = true;
        } else if (keyword == "QUELLMARK_FAILED") {
            report.outcomes[bundleID] = false;
        } else if (keyword == "QUELLMARK_UNTRUSTED") {
            report.outcomes[bundleID] = false;
            report.untrusted.push_back(bundleID);
        } else if (keyword == "QUELLMARK_DIAGNOSTIC" || keyword == "QUELLMARK_NOTE") {
            const auto named = scriptBundleAndText(rest, report.outcomes);
            if (!named) {
                continue;
            }
            const auto [id, text] = *named;
            if (keyword == "QUELLMARK_NOTE") {
                notes[std::string(id)] = std::string(text);
            } else if (isSafeDiagnostic(text)) {
                diagnostics[std::string(id)] = std::string(text);
            }
        }
    }
    report.diagnostics = safeDiagnostics(diagnostics, report.outcomes);
    report.notes = safeNotes(notes, report.outcomes);
    return report;
}

PrivilegedSwap::BatchReport PrivilegedSwap::report(std::string_view output,
                                                   const std::map<std::string, RootStepCut>& cuts) {
    BatchReport cutReport = report(output);
    if (cuts.empty()) {
        return cutReport;
    }
    Texts diagnostics = cutReport.diagnostics;
    for (const auto& [bundleID, cut] : cuts) {
        cutReport.outcomes[bundleID] = false;
        diagnostics[bundleID] = std::string(root_step::rawValue(cut.step));
        std::erase(cutReport.untrusted, bundleID);
        cutReport.cutShort[bundleID] = static_cast<std::int64_t>(std::ceil(cut.limit));
    }
    cutReport.diagnostics = safeDiagnostics(diagnostics, cutReport.outcomes);
    cutReport.notes = safeNotes(cutReport.notes, cutReport.outcomes);
    return cutReport;
}

PrivilegedSwap::StepLimits PrivilegedSwap::stepLimits(
    const std::vector<PrivilegedSwapWire>& requests) {
    std::map<std::string, std::int64_t> bytes;
    for (const auto& request : requests) {
        const auto count =
            std::visit([](const auto& entry) { return entry.payloadBytes; }, request.request);
        bytes[request.bundleID()] = count.value_or(0);
    }
    return [bytes = std::move(bytes)](const std::string& bundleID,
                                      RootStep step) -> std::optional<double> {
        const auto it = bytes.find(bundleID);
        if (it == bytes.end()) {
            return std::nullopt;
        }
        return root_step::seconds(step, it->second);
    };
}

}  // namespace quellmark
