#include "QuellmarkCore/privileged/RootScriptPrologue.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "QuellmarkCore/privileged/RootStep.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"

namespace quellmark::root_script {

namespace {

constexpr std::string_view kRootScriptPlaces[] = {
    // the places
    "/private/var/tmp",
    "/private/var/db",
    "/usr/bin",
    "/bin",
    "/usr/sbin",
    "/sbin",
    // the tools
    "/bin/cat",
    "/bin/chmod",
    "/bin/cp",
    "/bin/kill",
    "/bin/mkdir",
    "/bin/mv",
    "/bin/ps",
    "/bin/pwd",
    "/bin/rm",
    "/bin/rmdir",
    "/bin/sync",
    "/usr/bin/awk",
    "/usr/bin/codesign",
    "/usr/bin/chflags",
    "/usr/bin/cut",
    "/usr/bin/ditto",
    "/usr/bin/find",
    "/usr/bin/grep",
    "/usr/bin/hdiutil",
    "/usr/bin/head",
    "/usr/bin/id",
    "/usr/bin/logger",
    "/usr/bin/mktemp",
    "/usr/bin/plutil",
    "/usr/bin/printf",
    "/usr/bin/sed",
    "/usr/bin/shasum",
    "/usr/bin/stat",
    "/usr/bin/tr",
    "/usr/bin/xattr",
    "/usr/bin/xxd",
    "/usr/bin/tar",
    // Disk images are unpacked, never mounted, here: 7-Zip stands in for the image service.
    "/usr/bin/7z",
    "/usr/libexec/PlistBuddy",
    "/usr/sbin/chown",
    "/usr/sbin/mtree",
    "/usr/sbin/spctl",
    "/usr/sbin/pkgutil",
    "/usr/sbin/installer",
};

constexpr std::string_view kJournalToken = "journal";
constexpr std::string_view kPlaceholderMark = "@@";

// The prologue as written for a Mac: "@@<path>@@" is a tool or place of the table, written as one
// shell word under the platform root; "@@journal@@" is the journal folder. The step line's token
// and the maker prefix are joined in by `prologue`.
constexpr std::string_view kPrologueHead = R"qmj(#!/bin/sh
# Work folders of runs that were killed more than a day ago: detach what is still mounted inside
# them first, because removing a folder does not detach a disk image.
@@/usr/bin/find@@ @@/private/var/tmp@@ -maxdepth 1 -type d -user root \
    \( -name 'quellmark.*' -o -name 'quellmark-pkg.*' -o -name 'quellmark-restore.*' \) \
    -mtime +0 -exec @@/usr/bin/hdiutil@@ detach {}/mount -force \; 2>/dev/null
@@/usr/bin/find@@ @@/private/var/tmp@@ -maxdepth 1 -type d -user root \
    \( -name 'quellmark.*' -o -name 'quellmark-pkg.*' -o -name 'quellmark-restore.*' \) \
    -mtime +0 -exec @@/bin/rm@@ -rf {} + 2>/dev/null

# Root runs only the system's tools, whatever PATH it was handed.
PATH=@@/usr/bin@@:@@/bin@@:@@/usr/sbin@@:@@/sbin@@
export PATH

qmj_root=@@journal@@
qmj_owner='0'
qmj_icon_name="Icon$(@@/usr/bin/printf@@ '\r')"
qmj_tags_name='com.apple.metadata:_kMDItemUserTags'
qmj_metadata_ignored='0'
qmj_refusal=''

qmj_directory() (
    [ "$(@@/usr/bin/id@@ -u 2>/dev/null)" = "$qmj_owner" ] || exit 1
    [ ! -L "$qmj_root" ] || exit 1
    if [ ! -e "$qmj_root" ]; then
        (umask 077 && @@/bin/mkdir@@ "$qmj_root") 2>/dev/null || exit 1
    fi
    [ ! -L "$qmj_root" ] && [ -d "$qmj_root" ] || exit 1
    [ "$(@@/usr/bin/stat@@ -f '%u:%Lp' "$qmj_root" 2>/dev/null)" = "$qmj_owner:700" ] || exit 1
    exit 0
)

qmj_inode() {
    @@/usr/bin/stat@@ -f '%d:%i' "$1" 2>/dev/null
}

qmj_version() {
    @@/usr/bin/plutil@@ -extract "$2" raw -expect string -o - "$1/Contents/Info.plist" 2>/dev/null
    return 0
}

qmj_plain() {
    qmj_plain_text=$(@@/usr/bin/printf@@ '%s' "$1" | LC_ALL=C @@/usr/bin/tr@@ -cd ' -~' |
        @@/usr/bin/tr@@ -d '/' | @@/usr/bin/cut@@ -c1-32)
    [ -n "$qmj_plain_text" ] || qmj_plain_text='none'
    @@/usr/bin/printf@@ '%s\n' "$qmj_plain_text"
}

qmj_reading() {
    @@/usr/bin/printf@@ '%s (%s), expected %s (%s)\n' "$(qmj_plain "$1")" "$(qmj_plain "$2")" \
        "$(qmj_plain "$3")" "$(qmj_plain "$4")"
}

# The hidden bit of the Finder information is read from its hex digits: xattr prints a binary
# value as a hex dump, so its raw bytes never reach a pipe.
qmj_preserve_visibility() (
    qmj_flags=$(@@/usr/bin/stat@@ -f '%f' "$1" 2>/dev/null) || exit 1
    case "$qmj_flags" in '' | *[!0-9]*) exit 1 ;; esac
    qmj_finder_byte=$(qmj_finder_hex "$1" | @@/usr/bin/cut@@ -c17-18)
    if [ $((qmj_flags & 32768)) -ne 0 ] || [ $((0x$qmj_finder_byte & 64)) -ne 0 ]; then
        @@/usr/bin/chflags@@ hidden "$2" >&2
    else
        @@/usr/bin/chflags@@ nohidden "$2" >&2
    fi
)

qmj_strip_detritus() {
    @@/usr/bin/xattr@@ -drs com.apple.FinderInfo "$1" >/dev/null 2>&1
    @@/usr/bin/xattr@@ -drs com.apple.ResourceFork "$1" >/dev/null 2>&1
    return 0
}

qmj_finder_hex() {
    qmj_finder_digits=$(@@/usr/bin/xattr@@ -s -px com.apple.FinderInfo "$1" 2>/dev/null |
        @@/usr/bin/tr@@ -d ' \n')
    case "$qmj_finder_digits" in *[!0-9A-Fa-f]*) qmj_finder_digits='' ;; esac
    if [ "${#qmj_finder_digits}" -ne 64 ]; then
        qmj_finder_digits='0000000000000000000000000000000000000000000000000000000000000000'
    fi
    @@/usr/bin/printf@@ '%s\n' "$qmj_finder_digits"
}

# An icon file is empty and keeps the icon in its resource fork; the fork's length is read from
# the attribute itself.
qmj_icon_file() {
    [ -f "$1" ] && [ ! -L "$1" ] && [ ! -s "$1" ] || return 1
    qmj_fork_digits=$(@@/usr/bin/xattr@@ -s -px com.apple.ResourceFork "$1" 2>/dev/null |
        @@/usr/bin/tr@@ -d ' \n')
    [ -n "$qmj_fork_digits" ]
}

qmj_has_icon() (
    [ -d "$1" ] && [ ! -L "$1" ] || exit 1
    qmj_icon_byte=$(qmj_finder_hex "$1" | @@/usr/bin/cut@@ -c17-18)
    [ $((0x$qmj_icon_byte & 4)) -ne 0 ] || exit 1
    qmj_icon_file "$1/$qmj_icon_name"
)

qmj_root_owned() {
    [ -d "$1" ] && [ ! -L "$1" ] &&
        [ "$(@@/usr/bin/stat@@ -f %u "$1" 2>/dev/null)" = "$qmj_owner" ]
}

# Root copies icon files only out of and into folders root owns: ditto follows a link given as
# an argument.
qmj_keep_icon() (
    qmj_root_owned "$1" || exit 1
    qmj_has_icon "$1" || exit 1
    @@/usr/bin/ditto@@ "$1/$qmj_icon_name" "$2" >/dev/null 2>&1
    qmj_icon_file "$2" && exit 0
    @@/bin/rm@@ -f "$2" 2>/dev/null
    exit 1
)

qmj_put_icon() {
    if qmj_place_icon "$1" "$2" "$3" "$4"; then
        @@/usr/bin/logger@@ -t quellmark "custom icon kept on $5" 2>/dev/null
    else
        @@/usr/bin/logger@@ -t quellmark "custom icon could not be kept on $5" 2>/dev/null
    fi
    return 0
}

qmj_place_icon() (
    qmj_icon_file "$1" || exit 1
    qmj_root_owned "$2" || exit 1
    qmj_has_icon "$2" && exit 0
    qmj_icon_target="$2/$qmj_icon_name"
    if [ -e "$qmj_icon_target" ] || [ -L "$qmj_icon_target" ]; then
        [ -f "$qmj_icon_target" ] && [ ! -L "$qmj_icon_target" ] || exit 1
        @@/bin/rm@@ -f "$qmj_icon_target" 2>/dev/null || exit 1
    fi
    @@/usr/bin/ditto@@ "$1" "$qmj_icon_target" >/dev/null 2>&1 || exit 1
    qmj_icon_hex=$(qmj_finder_hex "$2")
    qmj_icon_byte=$(@@/usr/bin/printf@@ '%s' "$qmj_icon_hex" | @@/usr/bin/cut@@ -c17-18)
    qmj_icon_byte=$(@@/usr/bin/printf@@ '%02X' $((0x$qmj_icon_byte | 4)))
    qmj_icon_hex="$(@@/usr/bin/printf@@ '%s' "$qmj_icon_hex" | @@/usr/bin/cut@@ -c1-16)$qmj_icon_byte$(@@/usr/bin/printf@@ '%s' "$qmj_icon_hex" | @@/usr/bin/cut@@ -c19-64)"
    if @@/usr/sbin/chown@@ -h "$3:$4" "$qmj_icon_target" >/dev/null 2>&1 &&
        @@/usr/bin/xattr@@ -s -wx com.apple.FinderInfo "$qmj_icon_hex" "$2" >/dev/null 2>&1; then
        exit 0
    fi
    @@/bin/rm@@ -f "$qmj_icon_target" 2>/dev/null
    exit 1
)

qmj_tags_ok() (
    [ -n "$1" ] || exit 1
    case "$1" in *[!0-9A-Fa-f]*) exit 1 ;; esac
    [ $((${#1} % 2)) -eq 0 ] && [ "${#1}" -le 65536 ] || exit 1
    @@/usr/bin/printf@@ '%s' "$1" | @@/usr/bin/xxd@@ -r -p >"$2" 2>/dev/null || exit 1
    qmj_tags_json=$(@@/usr/bin/plutil@@ -convert json -o - "$2" 2>/dev/null) || exit 1
    case "$qmj_tags_json" in '['*) ;; *) exit 1 ;; esac
    qmj_tags_index=0
    while qmj_tags_type=$(@@/usr/bin/plutil@@ -type "$qmj_tags_index" "$2" 2>/dev/null); do
        [ "$qmj_tags_index" -lt 512 ] && [ "$qmj_tags_type" = string ] || exit 1
        qmj_tags_index=$((qmj_tags_index + 1))
    done
    exit 0
)

qmj_tags_hex() (
    qmj_tags_names=$(@@/usr/bin/xattr@@ -s "$1" 2>/dev/null) || exit 1
    @@/usr/bin/printf@@ '%s\n' "$qmj_tags_names" | @@/usr/bin/grep@@ -qxF "$qmj_tags_name" || exit 0
    qmj_tags_digits=$(@@/usr/bin/xattr@@ -s -px "$qmj_tags_name" "$1" 2>/dev/null) || exit 1
    @@/usr/bin/printf@@ '%s' "$qmj_tags_digits" | @@/usr/bin/tr@@ -d ' \n'
)

qmj_keep_tags() (
    qmj_root_owned "$1" || exit 1
    qmj_tags_digits=$(qmj_tags_hex "$1") || exit 1
    if [ -n "$qmj_tags_digits" ]; then
        qmj_tags_ok "$qmj_tags_digits" "$2.plist"
        qmj_tags_status=$?
        @@/bin/rm@@ -f "$2.plist" 2>/dev/null
        [ "$qmj_tags_status" -eq 0 ] || exit 1
    fi
    @@/usr/bin/printf@@ '%s' "$qmj_tags_digits" >"$2" 2>/dev/null && exit 0
    @@/bin/rm@@ -f "$2" 2>/dev/null
    exit 1
)

qmj_put_tags() {
    qmj_place_tags "$1" "$2"
    qmj_tags_placed=$?
    if [ "$qmj_tags_placed" -eq 0 ]; then
        @@/usr/bin/logger@@ -t quellmark "Finder tags kept on $3" 2>/dev/null
    elif [ "$qmj_tags_placed" -ne 2 ]; then
        @@/usr/bin/logger@@ -t quellmark "Finder tags could not be kept on $3" 2>/dev/null
    fi
    return 0
}

# Tag text crosses into a command only as validated hex digits.
qmj_place_tags() (
    [ -f "$1" ] && [ ! -L "$1" ] || exit 1
    qmj_root_owned "$2" || exit 1
    qmj_tags_kept=$(@@/bin/cat@@ "$1" 2>/dev/null) || exit 1
    qmj_tags_now=$(qmj_tags_hex "$2") || exit 1
    [ "$qmj_tags_kept" = "$qmj_tags_now" ] && exit 2
    if [ -z "$qmj_tags_kept" ]; then
        @@/usr/bin/xattr@@ -s -d "$qmj_tags_name" "$2" >/dev/null 2>&1 || exit 1
        exit 0
    fi
    qmj_tags_ok "$qmj_tags_kept" "$1.plist"
    qmj_tags_status=$?
    @@/bin/rm@@ -f "$1.plist" 2>/dev/null
    [ "$qmj_tags_status" -eq 0 ] || exit 1
    @@/usr/bin/xattr@@ -s -wx "$qmj_tags_name" "$qmj_tags_kept" "$2" >/dev/null 2>&1 || exit 1
    exit 0
)

qmj_only_detritus() {
    qmj_detritus_text=$(@@/usr/bin/printf@@ '%s' "$1" | @@/usr/bin/tr@@ 'A-Z' 'a-z')
    case "$qmj_detritus_text" in
        *'invalid signature'* | *'sealed resource is missing'* | *'not signed at all'* | \
            *'failed to satisfy'* | *modified*) return 1 ;;
        *detritus*) return 0 ;;
    esac
    return 1
}

# Every way out that accepts stands on a verify that has just passed; only Finder metadata is
# ever forgiven, and only after it was cleared once.
qmj_verify() {
    qmj_metadata_ignored='0'
    qmj_refusal=$(@@/usr/bin/codesign@@ --verify --deep --strict "$1" 2>&1) && return 0
    qmj_only_detritus "$qmj_refusal" || return 1
    qmj_strip_detritus "$1"
    qmj_refusal=$(@@/usr/bin/codesign@@ --verify --deep --strict "$1" 2>&1) && return 0
    qmj_only_detritus "$qmj_refusal" || return 1
    qmj_verify_loose=$(@@/usr/bin/codesign@@ --verify --deep "$1" 2>&1) || {
        qmj_refusal=$qmj_verify_loose
        return 1
    }
    qmj_metadata_ignored='1'
    return 0
}

qmj_hash() {
    @@/usr/bin/codesign@@ -d --verbose=4 "$1" 2>&1 | @@/usr/bin/sed@@ -n 's/^CDHash=//p' |
        @@/usr/bin/head@@ -n 1
}

qmj_reason() {
    qmj_reason_line=$(@@/usr/bin/printf@@ '%s\n' "$2" | @@/usr/bin/head@@ -n 1)
    case "$qmj_reason_line" in "$1: "*) qmj_reason_line=${qmj_reason_line#"$1: "} ;; esac
    qmj_reason_line=${qmj_reason_line%%/*}
    @@/usr/bin/printf@@ '%s' "$qmj_reason_line" | @@/usr/bin/sed@@ 's/[ :,]*$//' |
        LC_ALL=C @@/usr/bin/tr@@ -cd ' -~' | @@/usr/bin/cut@@ -c1-120
}

qmj_bundle() (
    [ -d "$1" ] && [ ! -L "$1" ] && [ -n "$2" ] || exit 1
    [ "$(qmj_inode "$1")" = "$2" ] || exit 1
    [ "$(@@/usr/libexec/PlistBuddy@@ -c 'Print :CFBundleIdentifier' "$1/Contents/Info.plist" \
        2>/dev/null)" = "$3" ] || exit 1
    [ -n "$4" ] && [ "$(qmj_hash "$1")" = "$4" ] || exit 1
    @@/usr/bin/codesign@@ --verify --deep "$1" >/dev/null 2>&1
)

# The manifest is captured before it is hashed, so a failing mtree fails the fingerprint.
qmj_original_hash() (
    qmj_manifest=$(@@/usr/sbin/mtree@@ -c -n -P -k type,uid,gid,mode,size,link,sha256digest \
        -p "$1" 2>/dev/null) || exit 1
    [ -n "$qmj_manifest" ] || exit 1
    qmj_manifest_digest=$(@@/usr/bin/printf@@ '%s\n' "$qmj_manifest" |
        @@/usr/bin/shasum@@ -a 256 | @@/usr/bin/awk@@ '{ print $1 }')
    [ -n "$qmj_manifest_digest" ] || exit 1
    @@/usr/bin/printf@@ '%s\n' "$qmj_manifest_digest"
)

qmj_original() (
    [ -d "$1" ] && [ ! -L "$1" ] && [ -n "$2" ] || exit 1
    [ "$(qmj_inode "$1")" = "$2" ] || exit 1
    [ "$(@@/usr/libexec/PlistBuddy@@ -c 'Print :CFBundleIdentifier' "$1/Contents/Info.plist" \
        2>/dev/null)" = "$3" ] || exit 1
    case "$4" in
        codesign:?*) qmj_bundle "$1" "$2" "$3" "${4#codesign:}" ;;
        sha256:?*)
            qmj_original_digest=$(qmj_original_hash "$1") || exit 1
            [ "$qmj_original_digest" = "${4#sha256:}" ]
            ;;
        *) exit 1 ;;
    esac
)

qmj_transient() (
    qmj_transient_parent=${1%/*}
    qmj_transient_folder=${2%/*}
    qmj_transient_name=${2##*/}
    if [ "$qmj_transient_folder" = "$qmj_transient_parent" ]; then
        case "$qmj_transient_name" in "$3"?*.app | "$4"?*.app) exit 0 ;; esac
        exit 1
    fi
    [ "${qmj_transient_folder%/*}" = "$qmj_transient_parent" ] || exit 1
    [ ! -L "$qmj_transient_folder" ] || exit 1
    [ "$qmj_transient_name" = "${1##*/}" ] || exit 1
    case "${qmj_transient_folder##*/}" in "$3"?* | "$4"?*) exit 0 ;; esac
    exit 1
)

qmj_paths() (
    case "$1" in /*.app) ;; *) exit 1 ;; esac
    qmj_paths_parent=${1%/*}
    qmj_paths_real=$(cd -P "${qmj_paths_parent:-/}" 2>/dev/null && @@/bin/pwd@@ -P 2>/dev/null) ||
        exit 3
    [ -n "$qmj_paths_real" ] || exit 3
    [ "$qmj_paths_real" = "${qmj_paths_parent:-/}" ] || exit 2
    qmj_transient "$1" "$2" '.quellmark-new-' '.quellmark-restore-' || exit 1
    qmj_transient "$1" "$3" '.quellmark-old-' '.quellmark-current-' || exit 1
    [ "$1" != "$2" ] && [ "$1" != "$3" ] && [ "$2" != "$3" ]
)

qmj_discard_folder() {
    qmj_discard_holder=${1%/*}
    case "${qmj_discard_holder##*/}" in
        .quellmark-new-* | .quellmark-restore-* | .quellmark-old-* | .quellmark-current-*)
            @@/bin/rmdir@@ "$qmj_discard_holder" >/dev/null 2>&1
            ;;
    esac
    return 0
}

# The journal is named ".plist" only once complete, so recovery never reads a partial one. Its
# path is the only output: callers take any output as a journal written.
qmj_record() (
    qmj_directory || exit 11
    qmj_paths "$1" "$2" "$3"
    case $? in
        0) ;;
        2) exit 12 ;;
        3) exit 18 ;;
        *) exit 13 ;;
    esac
    if [ -e "$3" ] || [ -L "$3" ]; then exit 13; fi
    qmj_record_old_inode=$(qmj_inode "$1")
    [ -n "$qmj_record_old_inode" ] || exit 14
    qmj_record_new_inode=$(qmj_inode "$2")
    [ -n "$qmj_record_new_inode" ] || exit 16
    qmj_record_old_cd=$(qmj_hash "$1") || exit 14
    if [ -n "$qmj_record_old_cd" ] &&
        qmj_bundle "$1" "$qmj_record_old_inode" "$4" "$qmj_record_old_cd"; then
        qmj_record_old_hash="codesign:$qmj_record_old_cd"
    else
        qmj_record_digest=$(qmj_original_hash "$1") || exit 14
        qmj_record_old_hash="sha256:$qmj_record_digest"
    fi
    qmj_record_new_hash=$(qmj_hash "$2") || exit 16
    qmj_original "$1" "$qmj_record_old_inode" "$4" "$qmj_record_old_hash" || exit 15
    qmj_bundle "$2" "$qmj_record_new_inode" "$4" "$qmj_record_new_hash" || exit 16
    qmj_record_parent=$(qmj_inode "${1%/*}")
    qmj_record_started=$(@@/bin/ps@@ -p "$$" -o lstart= 2>/dev/null)
    [ -n "$qmj_record_parent" ] && [ -n "$qmj_record_started" ] || exit 17
    qmj_record_file=$(@@/usr/bin/mktemp@@ "$qmj_root/transaction.XXXXXXXX" 2>/dev/null) || exit 17
    [ -n "$qmj_record_file" ] || exit 17
    if ! {
        @@/bin/chmod@@ 600 "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -create xml1 "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert destination -string "$1" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert stage -string "$2" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert old -string "$3" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert bundleID -string "$4" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert parent -string "$qmj_record_parent" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert oldInode -string "$qmj_record_old_inode" \
                "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert newInode -string "$qmj_record_new_inode" \
                "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert oldHash -string "$qmj_record_old_hash" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert newHash -string "$qmj_record_new_hash" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert pid -string "$$" "$qmj_record_file" &&
            @@/usr/bin/plutil@@ -insert started -string "$qmj_record_started" "$qmj_record_file" &&
            @@/bin/mv@@ "$qmj_record_file" "$qmj_record_file.plist"
    } >/dev/null 2>&1; then
        @@/bin/rm@@ -f "$qmj_record_file" >/dev/null 2>&1
        exit 17
    fi
    @@/bin/sync@@
    @@/usr/bin/printf@@ '%s\n' "$qmj_record_file.plist"
)

# Settles one journal, or leaves it and every path it names as they are. Nothing is removed that
# has not just been authenticated, and "mv -n" never replaces what now sits at the destination.
qmj_recover_one() (
    qmj_directory || exit 0
    [ "${1%/*}" = "$qmj_root" ] && [ -f "$1" ] && [ ! -L "$1" ] || exit 0
    [ "$(@@/usr/bin/stat@@ -f '%u:%Lp:%l' "$1" 2>/dev/null)" = "$qmj_owner:600:1" ] || exit 0
    for qmj_key in pid started destination stage old bundleID parent oldInode newInode oldHash \
        newHash; do
        qmj_value=$(@@/usr/bin/plutil@@ -extract "$qmj_key" raw -expect string -o - "$1" \
            2>/dev/null) || exit 0
        eval "qmj_j_$qmj_key=\$qmj_value"
    done
    case "$qmj_j_pid" in '' | *[!0-9]*) exit 0 ;; esac
    if [ "$qmj_j_pid" != "$2" ] && @@/bin/kill@@ -0 "$qmj_j_pid" 2>/dev/null &&
        [ "$(@@/bin/ps@@ -p "$qmj_j_pid" -o lstart= 2>/dev/null)" = "$qmj_j_started" ]; then
        exit 0
    fi
    qmj_paths "$qmj_j_destination" "$qmj_j_stage" "$qmj_j_old" || exit 0
    [ "$(qmj_inode "${qmj_j_destination%/*}")" = "$qmj_j_parent" ] || exit 0
    if [ ! -e "$qmj_j_destination" ] && [ ! -L "$qmj_j_destination" ]; then
        qmj_original "$qmj_j_old" "$qmj_j_oldInode" "$qmj_j_bundleID" "$qmj_j_oldHash" || exit 0
        @@/bin/mv@@ -n "$qmj_j_old" "$qmj_j_destination" >/dev/null 2>&1 || exit 0
        qmj_original "$qmj_j_destination" "$qmj_j_oldInode" "$qmj_j_bundleID" \
            "$qmj_j_oldHash" || exit 0
    elif qmj_bundle "$qmj_j_destination" "$qmj_j_newInode" "$qmj_j_bundleID" "$qmj_j_newHash"; then
        @@/bin/sync@@
        if [ -e "$qmj_j_old" ] || [ -L "$qmj_j_old" ]; then
            qmj_original "$qmj_j_old" "$qmj_j_oldInode" "$qmj_j_bundleID" "$qmj_j_oldHash" ||
                exit 0
            @@/bin/rm@@ -rf "$qmj_j_old" >/dev/null 2>&1 || exit 0
        fi
    elif qmj_original "$qmj_j_destination" "$qmj_j_oldInode" "$qmj_j_bundleID" \
        "$qmj_j_oldHash"; then
        if [ -e "$qmj_j_old" ] || [ -L "$qmj_j_old" ]; then exit 0; fi
    else
        exit 0
    fi
    if [ -e "$qmj_j_stage" ] || [ -L "$qmj_j_stage" ]; then
        qmj_bundle "$qmj_j_stage" "$qmj_j_newInode" "$qmj_j_bundleID" "$qmj_j_newHash" || exit 0
        @@/bin/rm@@ -rf "$qmj_j_stage" >/dev/null 2>&1 || exit 0
    fi
    @@/bin/sync@@
    @@/bin/rm@@ -f "$1" >/dev/null 2>&1 || exit 0
    qmj_discard_folder "$qmj_j_stage"
    qmj_discard_folder "$qmj_j_old"
    exit 0
)

qmj_recover_all() {
    qmj_directory || return 0
    for qmj_journal in "$qmj_root"/*.plist; do
        if [ -e "$qmj_journal" ] || [ -L "$qmj_journal" ]; then
            qmj_recover_one "$qmj_journal" "$1"
        fi
    done
    return 0
}

# The bundle a request names as installed must be the app it claims to be before root replaces
# it: a real folder with the request's identifier, signed by the expected team when signed by a
# team at all, and owned by the account the request names.
qmj_installed() (
    [ -d "$1" ] && [ ! -L "$1" ] || exit 1
    [ "$(@@/usr/libexec/PlistBuddy@@ -c 'Print :CFBundleIdentifier' "$1/Contents/Info.plist" \
        2>/dev/null)" = "$2" ] || exit 1
    qmj_installed_team=$(@@/usr/bin/codesign@@ -dvv "$1" 2>&1 |
        @@/usr/bin/sed@@ -n 's/^TeamIdentifier=//p' | @@/usr/bin/head@@ -n 1)
    case "$qmj_installed_team" in '' | 'not set' | "$3") ;; *) exit 1 ;; esac
    qmj_installed_uid=$(@@/usr/bin/id@@ -u "$4" 2>/dev/null)
    [ -n "$qmj_installed_uid" ] &&
        [ "$(@@/usr/bin/stat@@ -f '%u' "$1" 2>/dev/null)" = "$qmj_installed_uid" ]
)

qmj_announce() {
    @@/usr/bin/printf@@ '@@step@@ %s %s %s\n' "$1" "$quellmark_step" "${quellmark_work##*/}"
}

qmj_uncut() {
    [ ! -e "$quellmark_work/gate" ] && [ ! -L "$quellmark_work/gate" ]
}

qmj_recover_all
trap 'qmj_recover_all "$$"' EXIT
trap 'exit 1' HUP INT TERM
)qmj";

std::string renderedToken(const std::filesystem::path& platformRoot, std::string_view token,
                          const Words& words) {
    if (const auto word = words.find(token); word != words.end()) {
        return word->second;
    }
    if (token == kJournalToken) {
        return shellWord(journalFolder(platformRoot).string());
    }
    if (token == "step") {
        return std::string(RootStepLine::token);
    }
    if (std::find(std::begin(kRootScriptPlaces), std::end(kRootScriptPlaces), token) ==
        std::end(kRootScriptPlaces)) {
        throw std::logic_error("root script names a path outside its table: " + std::string(token));
    }
    return shellWord(placeUnder(platformRoot, token).string());
}

}  // namespace

std::span<const std::string_view> places() {
    return kRootScriptPlaces;
}

std::filesystem::path placeUnder(const std::filesystem::path& platformRoot,
                                 std::string_view macPath) {
    std::string relative(macPath);
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(relative.begin());
    }
    const std::filesystem::path root = platformRoot.empty() ? "/" : platformRoot;
    return relative.empty() ? root : root / relative;
}

std::filesystem::path journalFolder(const std::filesystem::path& platformRoot) {
    return placeUnder(platformRoot, "/private/var/db") /
           (std::string(kOrganisationPrefix) + ".transactions");
}

std::string prologue(const std::filesystem::path& platformRoot) {
    return render(platformRoot, kPrologueHead, {});
}

std::string render(const std::filesystem::path& platformRoot, std::string_view shellText,
                   const Words& words) {
    std::string text;
    std::string_view rest = shellText;
    while (true) {
        const auto open = rest.find(kPlaceholderMark);
        if (open == std::string_view::npos) {
            text += rest;
            break;
        }
        const auto close = rest.find(kPlaceholderMark, open + kPlaceholderMark.size());
        if (close == std::string_view::npos) {
            throw std::logic_error("root script placeholder without its end");
        }
        text += rest.substr(0, open);
        text += renderedToken(
            platformRoot,
            rest.substr(open + kPlaceholderMark.size(), close - open - kPlaceholderMark.size()),
            words);
        rest = rest.substr(close + kPlaceholderMark.size());
    }
    return text;
}

std::string_view journalRefusal(int status) noexcept {
    switch (status) {
        case 11:
            return "the journal folder was not usable";
        case 12:
            return "the folder holding the app is not at its real path";
        case 13:
            return "the journal refused where the copies wait";
        case 14:
            return "the installed copy could not be fingerprinted";
        case 15:
            return "the installed copy did not match its fingerprint";
        case 16:
            return "the staged copy did not verify";
        case 17:
            return "the journal file could not be written";
        case 18:
            return "the folder holding the app could not be entered";
        default:
            return "the journal was not recorded";
    }
}

}  // namespace quellmark::root_script
