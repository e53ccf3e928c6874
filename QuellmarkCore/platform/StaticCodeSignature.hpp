#pragma once
// The code signature embedded in an application's main executable, read from the file itself in
// place of the platform's static code objects: the Mach-O's LC_CODE_SIGNATURE leads to the
// signature super-blob, whose code directory gives the identifier, team identifier and flags, and
// whose CMS blob gives the signer's certificates (read with OpenSSL).
//
// What Linux can judge: whether the CMS signature is intact over the code directory, and whether
// the signer's chain leads to one of the anchors this reader was given as Apple's. Pages and
// sealed resources are never hashed (the basic check only). Without anchors, "anchor apple" is
// unknown here, and a requirement that needs it is never reported as met.
//
// Everything read is untrusted: every offset and length is checked with overflow-safe arithmetic
// against its blob, its slice and the file; anything malformed reads as `unreadable`.
//
// A reader remembers what each CMS signature decoded to, keyed by the bytes of the signature and
// its code directory (see ContentMemo), so a signature met again in a later scan is not decoded
// again while a changed one always is.
//
// Thread contract: a reader's anchors are fixed at construction and its memo has its own lock;
// `read` and `evaluate` may run on any number of threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/platform/PropertyList.hpp"

namespace quellmark {

/// The facts of one certificate of a signature.
struct SigningCertificate {
    std::optional<std::string> commonName;
    std::optional<std::string> organizationalUnit;
    /// Dotted object identifiers of every extension the certificate carries.
    std::set<std::string, std::less<>> extensionOIDs;

    bool hasExtension(std::string_view oid) const { return extensionOIDs.contains(oid); }
};

/// How far the CMS signature over the code directory could be checked.
enum class SignatureTrust {
    anchored,     // intact, and the signer's chain ends at one of the given Apple anchors
    notAnchored,  // intact, but no given anchor vouches for the chain (or none were given)
    broken,       // the signature does not verify over the code directory, or is malformed
    none,         // no CMS signature with certificates (ad hoc or certificate-less)
};

struct StaticCodeSignature {
    enum class State {
        unsigned_,   // a readable Mach-O without a code signature
        signed_,     // a code directory was read
        unreadable,  // no main executable, not Mach-O, or a malformed signature
    };
    State state = State::unreadable;
    std::string identifier;
    std::optional<std::string> teamIdentifier;
    std::uint32_t flags = 0;
    /// The signer's chain as far as the signature carries it: the leaf first, then each issuer.
    std::vector<SigningCertificate> certificates;
    SignatureTrust trust = SignatureTrust::none;

    static constexpr std::uint32_t kAdHocFlag = 0x2;
};

/// Whether a requirement holds; `unknown` where this machine cannot tell.
enum class RequirementVerdict { satisfied, notSatisfied, unknown };

class StaticCodeSignatureReader {
  public:
    /// A reader that trusts the certificates in these PEM files as Apple's anchors (files that
    /// cannot be read are skipped). With none, anchored requirements are `unknown`.
    explicit StaticCodeSignatureReader(std::vector<std::filesystem::path> appleAnchorFiles = {});
    ~StaticCodeSignatureReader();
    StaticCodeSignatureReader(const StaticCodeSignatureReader&) = delete;
    StaticCodeSignatureReader& operator=(const StaticCodeSignatureReader&) = delete;

    /// The reader the program uses: no Apple anchors are installed on this machine.
    static const StaticCodeSignatureReader& shared();

    /// The signature of the bundle's main executable (Contents/MacOS/<CFBundleExecutable>); the
    /// slice of `cpuType` in a universal file, else its first.
    StaticCodeSignature read(const std::filesystem::path& bundle,
                             std::int32_t cpuType = 0x0100000C) const;
    /// The same, with the executable named by the bundle's Contents/Info.plist as the caller
    /// already read it, so that it is not read and parsed again.
    StaticCodeSignature read(const std::filesystem::path& bundle,
                             const plist::Dictionary& infoPlist,
                             std::int32_t cpuType = 0x0100000C) const;
    /// The signature of one executable file.
    StaticCodeSignature readExecutable(const std::filesystem::path& executable,
                                       std::int32_t cpuType = 0x0100000C) const;

    /// Judges a requirement text of the form this program uses: "anchor apple generic" and
    /// "certificate <leaf|N>[field.<oid>]" (optionally followed by "exists") joined by "and".
    /// Any other text is `unknown`. An unsigned, unreadable or broken signature never satisfies.
    static RequirementVerdict evaluate(const StaticCodeSignature& signature,
                                       std::string_view requirement);

  private:
    struct Anchors;
    std::unique_ptr<Anchors> anchors_;
};

}  // namespace quellmark
