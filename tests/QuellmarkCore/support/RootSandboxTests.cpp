// Checks of the root-script sandbox: its places, each root-tool shim against what the root
// scripts rely on, and the fake pkexec. Every script runs in the sandbox through real /bin/sh.

#include "tests/support/BundleBuilder.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/RootSandbox.hpp"
#include "tests/support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"

namespace quellmark::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RootSandboxTest : public ::testing::Test {
  protected:
    TempDir dir_;
    RootSandbox sandbox_{dir_ / "mac"};

    // Runs the script and fails the test when it does not end with status 0.
    std::string sandboxOutput(const std::string& script,
                              const std::vector<std::string>& arguments = {}) {
        const auto run = sandbox_.run(script, arguments);
        EXPECT_EQ(run.status, 0) << script << "\nstderr: " << run.err;
        return run.out;
    }

    std::string sandboxFile(std::string_view macPath, std::string_view bytes = "x") {
        const fs::path path = sandbox_.rooted(macPath);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(RootSandboxTest, PlacesToolsAndRunsStayInsideTheSandbox) {
    const fs::path root = sandbox_.root();
    EXPECT_EQ(root, fs::canonical(dir_ / "mac"));
    for (const char* place : {"private/var/tmp", "private/tmp"}) {
        EXPECT_EQ(fs::status(root / place).permissions(), fs::perms(01777)) << place;
    }
    for (const char* place :
         {"private/var/db", "private/var/log", "Applications", "Library/LaunchDaemons",
          "Library/PrivilegedHelperTools", "Library/Application Support"}) {
        EXPECT_TRUE(fs::is_directory(root / place)) << place;
    }
    EXPECT_EQ(fs::read_symlink(root / "var"), "private/var");
    for (const char* tool :
         {"/usr/bin/stat", "/usr/bin/xattr", "/usr/bin/chflags", "/usr/bin/plutil",
          "/usr/libexec/PlistBuddy", "/usr/bin/base64", "/usr/sbin/chown", "/usr/sbin/mtree",
          "/usr/bin/logger", "/usr/bin/hdiutil", "/usr/bin/codesign", "/usr/sbin/installer",
          "/bin/launchctl", "/bin/ps", "/bin/dd", "/usr/bin/xxd", "/bin/rm", "/usr/bin/find"}) {
        EXPECT_EQ(access(sandbox_.rooted(tool).c_str(), X_OK), 0) << tool;
    }

    // The sandbox is a platform root: the core's macOS places and tools land inside it.
    paths::setRootForTesting(root);
    EXPECT_EQ(paths::rooted("/private/var/db"), sandbox_.rooted("/private/var/db"));
    EXPECT_EQ(MacTools::live().locate(MacTool::installer), sandbox_.rooted("/usr/sbin/installer"));
    paths::setRootForTesting(std::nullopt);

    // A temporary file made without a template stays in the sandbox too.
    EXPECT_EQ(sandboxOutput("dirname \"$(mktemp)\""),
              sandbox_.rooted("/private/tmp").string() + "\n");

    // The shell starts in the sandbox with only the sandbox's tools on its PATH; arguments pass
    // through unchanged.
    const auto out = sandboxOutput(
        "pwd -P; echo \"$PATH\"; printf '%s|' \"$@\"; echo; "
        "command -v stat",
        {"a b", "it's"});
    EXPECT_EQ(out, root.string() + "\n" + sandbox_.searchPath() + "\na b|it's|\n" +
                       sandbox_.rooted("/usr/bin/stat").string() + "\n");
    for (const auto& folder : {std::string("/usr/bin"), std::string("/usr/sbin")}) {
        EXPECT_THAT(sandbox_.searchPath(), HasSubstr(sandbox_.rooted(folder).string()));
    }
    EXPECT_THAT(sandbox_.searchPath(), ::testing::Not(HasSubstr(":/usr/bin")));

    const auto failed = sandbox_.run("echo partial; echo complaint >&2; exit 7");
    EXPECT_EQ(failed.status, 7);
    EXPECT_EQ(failed.out, "partial\n");
    EXPECT_EQ(failed.err, "complaint\n");
}

TEST_F(RootSandboxTest, StatPrintsBsdFormatsFromTheItemItself) {
    const fs::path folder = sandbox_.rooted("/private/var/db/com.example.transactions");
    fs::create_directories(folder);
    const std::string file =
        sandboxFile("/private/var/db/com.example.transactions/t.plist", "twelve bytes");
    ASSERT_EQ(link(file.c_str(), (folder / "second").c_str()), 0);
    fs::create_symlink(file, folder / "link");

    struct Case {
        const char* what;
        fs::path item;
        unsigned mode;
        const char* format;
        std::string expected;
    };
    struct stat fileStat {};
    ASSERT_EQ(lstat(file.c_str(), &fileStat), 0);
    struct stat linkStat {};
    ASSERT_EQ(lstat((folder / "link").c_str(), &linkStat), 0);
    const std::vector<Case> cases = {
        {"journal folder", folder, 0700, "%u:%Lp", "0:700"},
        {"low bits padded", folder, 0007, "%u:%Lp", "0:007"},
        {"special bits left out", folder, 04755, "%Lp", "755"},
        {"owner alone", folder, 0700, "%u", "0"},
        {"journal file with a second link", file, 0600, "%u:%Lp:%l", "0:600:2"},
        {"device and inode", file, 0600, "%d:%i",
         std::to_string(fileStat.st_dev) + ":" + std::to_string(fileStat.st_ino)},
        {"size", file, 0600, "%z", "12"},
        {"a link is not followed", folder / "link", 0, "%i", std::to_string(linkStat.st_ino)},
    };
    for (const auto& c : cases) {
        if (c.mode != 0) {
            fs::permissions(c.item, fs::perms(c.mode));
        }
        EXPECT_EQ(sandboxOutput("stat -f \"$1\" \"$2\"", {c.format, c.item.string()}),
                  c.expected + "\n")
            << c.what;
    }

    const auto missing = sandbox_.run("stat -f %u \"$1\"", {(folder / "absent").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    const auto unknown = sandbox_.run("stat -f %Y \"$1\"", {file});
    EXPECT_NE(unknown.status, 0);
}

TEST_F(RootSandboxTest, ChflagsKeepsTheHiddenFlagThatStatAndTheAttributeShow) {
    const fs::path app = sandbox_.rooted("/Applications/Editor.app");
    fs::create_directories(app / "Contents");
    const auto flags = [&] { return sandboxOutput("stat -f %f \"$1\"", {app.string()}); };
    EXPECT_EQ(flags(), "0\n");
    sandboxOutput("chflags hidden \"$1\"", {app.string()});
    EXPECT_EQ(flags(), "32768\n");
    EXPECT_EQ(xattr::get(app, std::string(RootSandbox::fileFlagsAttribute).substr(5)), "32768");
    sandboxOutput("chflags nohidden \"$1\"", {app.string()});
    EXPECT_EQ(flags(), "0\n");

    const auto bad = sandbox_.run("chflags uchg \"$1\"", {app.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("invalid flag"));
    EXPECT_EQ(sandbox_.run("chflags hidden \"$1\"", {(app / "absent").string()}).status, 1);
    // The flags attribute is the sandbox's own: xattr never lists it.
    sandboxOutput("chflags hidden \"$1\"", {app.string()});
    EXPECT_EQ(sandboxOutput("xattr -s \"$1\"", {app.string()}), "");
}

TEST_F(RootSandboxTest, XattrReadsAndWritesTheNamesTheCoreUses) {
    const fs::path app = sandbox_.rooted("/Applications/Editor.app");
    fs::create_directories(app / "Contents/Resources");
    std::ofstream(app / "Contents/Resources/a.txt") << "a";
    const std::string outside = sandboxFile("/private/tmp/outside.txt");
    fs::create_symlink(outside, app / "Contents/Resources/link");

    // Finder information as the root scripts write and read it: hex in, 64 hex digits out.
    const std::string finderInfo =
        "0000000000000000"
        "4000000000000000"
        "0000000000000000"
        "0000000000000000";
    sandboxOutput("xattr -s -wx com.apple.FinderInfo \"$1\" \"$2\"", {finderInfo, app.string()});
    EXPECT_EQ(xattr::get(app, "com.apple.FinderInfo"),
              std::string("\0\0\0\0\0\0\0\0\x40", 9) + std::string(23, '\0'));
    EXPECT_EQ(
        sandboxOutput("xattr -s -px com.apple.FinderInfo \"$1\" | tr -d ' \\n'", {app.string()}),
        finderInfo);
    // Without -x a value that is not text still prints as the hex dump; text prints as it is.
    EXPECT_EQ(sandboxOutput("xattr -p com.apple.FinderInfo \"$1\"", {app.string()}),
              sandboxOutput("xattr -px com.apple.FinderInfo \"$1\"", {app.string()}));
    ASSERT_TRUE(xattr::set(app, "com.apple.metadata:_kMDItemUserTags", "tags"));
    EXPECT_EQ(sandboxOutput("xattr -p com.apple.metadata:_kMDItemUserTags \"$1\"", {app.string()}),
              "tags\n");
    EXPECT_EQ(sandboxOutput("xattr -s \"$1\" | sort", {app.string()}),
              "com.apple.FinderInfo\ncom.apple.metadata:_kMDItemUserTags\n");

    // -drs clears one name through the whole tree without following links.
    ASSERT_TRUE(xattr::set(app / "Contents/Resources/a.txt", "com.apple.FinderInfo", "x"));
    ASSERT_TRUE(xattr::set(outside, "com.apple.FinderInfo", "kept"));
    sandbox_.run("xattr -drs com.apple.FinderInfo \"$1\"", {app.string()});
    EXPECT_EQ(xattr::get(app, "com.apple.FinderInfo"), std::nullopt);
    EXPECT_EQ(xattr::get(app / "Contents/Resources/a.txt", "com.apple.FinderInfo"), std::nullopt);
    EXPECT_EQ(xattr::get(outside, "com.apple.FinderInfo"), "kept");
    EXPECT_EQ(xattr::get(app, "com.apple.metadata:_kMDItemUserTags"), "tags");

    const auto absent = sandbox_.run("xattr -s -px com.apple.FinderInfo \"$1\"", {app.string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    const auto notHex = sandbox_.run("xattr -s -wx com.apple.FinderInfo 0G \"$1\"", {app.string()});
    EXPECT_NE(notHex.status, 0);
    EXPECT_EQ(sandboxOutput("xattr -s -d com.apple.metadata:_kMDItemUserTags \"$1\"; "
                            "xattr -s \"$1\"",
                            {app.string()}),
              "");
}

TEST_F(RootSandboxTest, PlutilWritesAndReadsAJournalInInsertionOrder) {
    const fs::path journals = sandbox_.rooted("/private/var/db/com.example.transactions");
    fs::create_directories(journals);
    fs::permissions(journals, fs::perms(0700));
    // The journal is written the way the root scripts write one, and read back the same way.
    const std::string writer = R"sh(
umask 077
f=$(mktemp "$1/transaction.XXXXXXXX") || exit 1
chmod 600 "$f" && plutil -create xml1 "$f" || exit 2
plutil -insert destination -string "$2" "$f" || exit 3
plutil -insert stage -string "/Applications/.quellmark-new-1/Editor.app" "$f" || exit 3
plutil -insert pid -string "$$" "$f" || exit 3
plutil -insert started -string "$(ps -p $$ -o lstart=)" "$f" || exit 3
plutil -insert pid -string 1 "$f" 2>/dev/null && exit 4
mv "$f" "$f.plist" && sync || exit 5
printf '%s\n' "$f.plist"
)sh";
    const std::string destination = "/Applications/It's an \"Editor\" & more.app";
    const auto journal = sandboxOutput(writer, {journals.string(), destination});
    ASSERT_FALSE(journal.empty());
    const fs::path path = journal.substr(0, journal.size() - 1);
    EXPECT_EQ(path.parent_path(), journals);
    EXPECT_THAT(path.filename().string(),
                ::testing::MatchesRegex("transaction\\.[A-Za-z0-9]{8}\\.plist"));

    const PlistValue stored = readPlistFile(path);
    EXPECT_EQ(stored["destination"], PlistValue(destination));
    EXPECT_FALSE(stored["started"].as<std::string>().empty());
    std::ifstream in(path);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_LT(xml.find("<key>destination</key>"), xml.find("<key>stage</key>"));
    EXPECT_LT(xml.find("<key>stage</key>"), xml.find("<key>pid</key>"));

    const std::string reader = "plutil -extract \"$2\" raw -expect string -o - \"$1\"";
    EXPECT_EQ(sandboxOutput(reader, {path.string(), "destination"}), destination + "\n");
    const auto missing = sandbox_.run(reader, {path.string(), "parent"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");

    // Only string values count: an integer build number reads as nothing, from XML or binary.
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const fs::path info = sandbox_.rooted("/Applications/Editor.app/Contents/Info.plist");
        fs::create_directories(info.parent_path());
        writePlistFile(
            info, PlistValue::Dict{{"CFBundleVersion", 42}, {"CFBundleShortVersionString", "2.0"}},
            format);
        const auto integer = sandbox_.run(reader, {info.string(), "CFBundleVersion"});
        EXPECT_EQ(integer.status, 1);
        EXPECT_EQ(integer.out, "");
        EXPECT_EQ(sandboxOutput(reader, {info.string(), "CFBundleShortVersionString"}), "2.0\n");
        EXPECT_EQ(sandboxOutput("plutil -insert CFBundleName -string Editor \"$1\"; "
                                "plutil -extract CFBundleName raw -o - \"$1\"",
                                {info.string()}),
                  "Editor\n");
        EXPECT_EQ(readPlistFile(info)["CFBundleName"], PlistValue("Editor"));
    }
}

TEST_F(RootSandboxTest, TagsCrossAsHexAndAreJudgedByJsonAndType) {
    const fs::path scratch = sandbox_.rooted("/private/var/tmp/quellmark.tags");
    fs::create_directories(scratch);
    struct Case {
        const char* what;
        PlistValue value;
        std::string json;
        std::vector<std::string> types;  // "plutil -type" of index 0, 1, 2 ("" when it fails)
    };
    const std::vector<Case> cases = {
        {"list of names",
         PlistValue::Array{"Red\n6", "Work \"x\""},
         R"(["Red\n6","Work \"x\""])",
         {"string", "string", ""}},
        {"a number among them",
         PlistValue::Array{"Red", 7},
         R"(["Red",7])",
         {"string", "integer", ""}},
        {"a dictionary", PlistValue::Dict{{"a", "b"}}, R"({"a":"b"})", {"", "", ""}},
    };
    // The hex text goes through xxd -r -p into a file, as the kept tags do.
    const std::string judge = R"sh(
xxd -r -p "$1" > "$2" || exit 1
plutil -convert json -o - "$2" || exit 2
echo
for i in 0 1 2; do printf '%s,' "$(plutil -type "$i" "$2" 2>/dev/null)"; done
)sh";
    for (const auto& c : cases) {
        const fs::path plist = scratch / "tags.plist";
        writePlistFile(plist, c.value, PlistFormat::binary);
        const auto hex = sandboxOutput("xxd -p \"$1\" | tr -d '\\n' > \"$2\"",
                                       {plist.string(), (scratch / "hex").string()});
        EXPECT_EQ(hex, "");
        const auto out = sandboxOutput(
            judge, {(scratch / "hex").string(), (scratch / "decoded.plist").string()});
        std::string expected = c.json + "\n";
        for (const auto& type : c.types) {
            expected += type + ",";
        }
        EXPECT_EQ(out, expected) << c.what;
    }
    // Dates cannot be JSON: the conversion fails rather than print something else.
    writePlistFile(scratch / "date.plist", PlistValue::Array{PlistValue::Date{}});
    EXPECT_NE(sandbox_.run("plutil -convert json -o - \"$1\"", {(scratch / "date.plist").string()})
                  .status,
              0);
}

TEST_F(RootSandboxTest, PlistBuddyPrintsTheBundleIdentifier) {
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const fs::path app = BundleBuilder("Editor")
                                 .info({{"CFBundleIdentifier", "com.example.Editor"},
                                        {"Nested", PlistValue::Dict{{"Inner", "deep"}}}})
                                 .format(format)
                                 .build(sandbox_.rooted("/Applications"));
        const std::string info = (app / "Contents/Info.plist").string();
        EXPECT_EQ(sandboxOutput("PlistBuddy -c 'Print :CFBundleIdentifier' \"$1\"", {info}),
                  "com.example.Editor\n");
        EXPECT_EQ(sandboxOutput("PlistBuddy -c 'Print :Nested:Inner' \"$1\"", {info}), "deep\n");
        const auto missing = sandbox_.run("PlistBuddy -c 'Print :CFBundleName' \"$1\"", {info});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_THAT(missing.err, HasSubstr("Does Not Exist"));
        sandboxOutput(
            "PlistBuddy -c 'Add :CFBundleName string My Editor' "
            "-c 'Set :CFBundleIdentifier com.example.Other' \"$1\"",
            {info});
        const PlistValue changed = readPlistFile(info);
        EXPECT_EQ(changed["CFBundleName"], PlistValue("My Editor"));
        EXPECT_EQ(changed["CFBundleIdentifier"], PlistValue("com.example.Other"));
        fs::remove_all(app);
    }
}

TEST_F(RootSandboxTest, MtreeManifestDigestFollowsContentsNotNames) {
    const fs::path apps = sandbox_.rooted("/Applications");
    const fs::path app = BundleBuilder("Editor")
                             .info({{"CFBundleIdentifier", "com.example.Editor"}})
                             .file("Contents/Resources/a.txt", "alpha")
                             .build(apps);
    fs::create_symlink("a.txt", app / "Contents/Resources/link");
    // The digest as the root scripts take it: the manifest first, so a failing walk fails.
    const std::string digest = R"sh(
m=$(mtree -c -n -P -k type,uid,gid,mode,size,link,sha256digest -p "$1") || exit 3
printf '%s\n' "$m" | shasum -a 256 | awk '{print $1}'
)sh";
    const std::string first = sandboxOutput(digest, {app.string()});
    EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{64}\n"));
    EXPECT_THAT(sandboxOutput("mtree -c -n -P -k type,sha256digest -p \"$1\"", {app.string()}),
                ::testing::Not(::testing::ContainsRegex("(^|\n)[[:space:]]*#")));

    const fs::path moved = apps / ".quellmark-old-1";
    fs::create_directories(moved);
    fs::rename(app, moved / "Editor.app");
    EXPECT_EQ(sandboxOutput(digest, {(moved / "Editor.app").string()}), first);

    std::ofstream(moved / "Editor.app/Contents/Resources/a.txt") << "alphb";
    EXPECT_NE(sandboxOutput(digest, {(moved / "Editor.app").string()}), first);
    const auto absent = sandbox_.run(digest, {(apps / "Absent.app").string()});
    EXPECT_EQ(absent.status, 3);
    EXPECT_EQ(absent.out, "");
}

TEST_F(RootSandboxTest, SmallShimsBase64ChownLoggerAndProcessStart) {
    // The administrator-prompt route's line: the script crosses as Base64 and is decoded by -D.
    const std::string script(200, 'x');
    const std::string encoded = sandboxOutput("printf '%s' \"$1\" | base64", {script});
    EXPECT_EQ(encoded.find('\n'), encoded.size() - 1);  // one unbroken line
    EXPECT_EQ(sandboxOutput("echo \"$1\" | base64 -D", {encoded}), script);
    EXPECT_NE(sandbox_.run("echo '!!' | base64 -D").status, 0);

    // chown: "wheel" is group 0; -h changes the link, not what it names.
    const std::string target = sandboxFile("/Applications/Editor.app/Contents/Icon");
    const fs::path link = sandbox_.rooted("/Applications/Editor.app/Contents/link");
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(target.c_str(), 0, 0), 0);
    sandboxOutput("chown -h 1:wheel \"$1\"", {link.string()});
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1u);
    EXPECT_EQ(st.st_gid, 0u);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    sandboxOutput("chown -R 2:2 \"$1\" && chown -R root:wheel \"$1\"",
                  {sandbox_.rooted("/Applications/Editor.app").string()});
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);

    // logger: the lines the scripts log, from arguments and from standard input.
    sandboxOutput(
        "logger -t quellmark \"custom icon kept on $1\"; "
        "printf 'one\\ntwo\\n' | logger -t quellmark",
        {"com.example.Editor"});
    EXPECT_THAT(sandbox_.logLines(),
                ElementsAre("quellmark: custom icon kept on com.example.Editor", "quellmark: one",
                            "quellmark: two"));

    // A shell's start time as the journal records it, and the same for a live process id;
    // a process that is gone prints nothing.
    const auto start = sandboxOutput(
        "a=$(ps -p $$ -o lstart=); b=$(ps -p $$ -o "
        "lstart=); [ -n \"$a\" ] && [ \"$a\" = \"$b\" ] && echo same");
    EXPECT_EQ(start, "same\n");
    const auto gone = sandbox_.run("ps -p 2147483646 -o lstart=");
    EXPECT_NE(gone.status, 0);
    EXPECT_EQ(gone.out, "");

    // dd with the block count that bounds a copy.
    const std::string package = sandboxFile("/private/var/tmp/x.pkg", std::string(3000, 'p'));
    sandboxOutput("dd if=\"$1\" of=\"$1.copy\" bs=1048576 count=192 2>/dev/null", {package});
    EXPECT_EQ(fs::file_size(package + ".copy"), 3000u);
}

TEST_F(RootSandboxTest, SweepOfOldWorkFoldersDetachesAndRemovesOnlyThem) {
    const fs::path tmp = sandbox_.rooted("/private/var/tmp");
    for (const char* name : {"quellmark.old", "quellmark-pkg.old", "quellmark.new", "other.old"}) {
        fs::create_directories(tmp / name);
    }
    const std::string setTimes =
        "touch -d '2 days ago' \"$1/quellmark.old\" "
        "\"$1/quellmark-pkg.old\" \"$1/other.old\"";
    sandboxOutput(setTimes, {tmp.string()});
    // The two commands at the top of every root script, with the sandbox's places.
    const std::string sweep =
        "find \"$1\" -maxdepth 1 -type d -user root \\\n"
        "\\( -name 'quellmark.*' -o -name 'quellmark-pkg.*' -o -name 'quellmark-restore.*' \\) \\\n"
        "-mtime +0 -exec \"$2\" detach {}/mount -force \\; 2>/dev/null\n"
        "find \"$1\" -maxdepth 1 -type d -user root \\\n"
        "\\( -name 'quellmark.*' -o -name 'quellmark-pkg.*' -o -name 'quellmark-restore.*' \\) \\\n"
        "-mtime +0 -exec rm -rf {} + 2>/dev/null\n";
    sandboxOutput(sweep, {tmp.string(), sandbox_.hdiutil().path().string()});

    EXPECT_FALSE(fs::exists(tmp / "quellmark.old"));
    EXPECT_FALSE(fs::exists(tmp / "quellmark-pkg.old"));
    EXPECT_TRUE(fs::exists(tmp / "quellmark.new"));
    EXPECT_TRUE(fs::exists(tmp / "other.old"));
    auto calls = sandbox_.hdiutil().calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                         {"detach", (tmp / "quellmark-pkg.old/mount").string(), "-force"},
                         {"detach", (tmp / "quellmark.old/mount").string(), "-force"}}));
    EXPECT_EQ(sandbox_.run("hdiutil attach x.dmg").status, 97);
}

TEST_F(RootSandboxTest, FakePkexecRunsTheScriptOnlyWhenGranted) {
    FakePkexec pkexec(sandbox_);
    EXPECT_EQ(pkexec.path(), sandbox_.rooted("/usr/bin/pkexec"));
    const std::string rootScript =
        sandboxFile("/private/var/tmp/root.sh",
                    "touch ran\nprintf '%s|%s|%s\\n' \"$PATH\" \"$USER\" \"$(pwd -P)\"\n"
                    "[ -n \"$PKEXEC_UID\" ] || exit 9\nexit 5\n");
    const std::string call = "pkexec /bin/sh \"$1\"";
    const fs::path marker = sandbox_.root() / "ran";

    const auto granted = sandbox_.run(call, {rootScript});
    EXPECT_EQ(granted.status, 5);
    EXPECT_EQ(granted.out, sandbox_.searchPath() + "|root|" + sandbox_.root().string() + "\n");
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);

    struct Answer {
        const char* what;
        FakePkexec& (FakePkexec::*set)();
        int status;
        const char* message;
    };
    for (const Answer& a : {Answer{"dismissed", &FakePkexec::dismiss, 126, "Request dismissed"},
                            Answer{"refused", &FakePkexec::refuse, 127, "Not authorized"}}) {
        (pkexec.*a.set)();
        const auto run = sandbox_.run(call, {rootScript});
        EXPECT_EQ(run.status, a.status) << a.what;
        EXPECT_THAT(run.err, HasSubstr(a.message)) << a.what;
        EXPECT_FALSE(fs::exists(marker)) << a.what;
    }

    pkexec.grant();
    for (const std::string& wrong :
         {std::string("pkexec /bin/bash \"$1\""), std::string("pkexec /bin/sh \"$1.absent\""),
          std::string("pkexec /bin/sh -c 'touch ran'")}) {
        EXPECT_EQ(sandbox_.run(wrong, {rootScript}).status, 127) << wrong;
        EXPECT_FALSE(fs::exists(marker)) << wrong;
    }
    EXPECT_EQ(pkexec.calls().front(), (std::vector<std::string>{"/bin/sh", rootScript}));
    EXPECT_EQ(pkexec.calls().size(), 6u);
}

}  // namespace
}  // namespace quellmark::testing
