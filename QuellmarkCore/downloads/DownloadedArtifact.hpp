#pragma once
// What a download yields: the file on disk with the facts the later stages need about it.
//
// Thread contract: plain values; any thread.

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

namespace shared_downloads {

/// On which proof a copy taken from the shared download folder was accepted.
enum class Proof {
    /// The copy matched a published SHA-256 or SHA-512 digest.
    checksum,
    /// The copy verified against a published signature the installed application's key checks.
    signature,
    /// The copy has exactly the size the release declares.
    declaredSize,
    /// The download address, asked now, serves a file of exactly the copy's size.
    servedSize,
};

std::string_view rawValue(Proof proof) noexcept;
std::optional<Proof> proofFromRawValue(std::string_view raw) noexcept;

}  // namespace shared_downloads

class DownloadedArtifact {
  public:
    DownloadedArtifact(Url fileURL, std::optional<ArchiveFormat> format, std::int64_t byteCount,
                       std::string sha256, std::optional<shared_downloads::Proof> sharedProof,
                       bool needsRotatedKeyProof, std::optional<ServedFile> served,
                       bool unproved = false)
        : fileURL_(std::move(fileURL)),
          format_(format),
          byteCount_(byteCount),
          sha256_(std::move(sha256)),
          sharedProof_(sharedProof),
          needsRotatedKeyProof_(needsRotatedKeyProof),
          served_(std::move(served)),
          unproved_(unproved) {}

    /// Inside the application's staging folder.
    const Url& fileURL() const noexcept { return fileURL_; }
    /// By the file's name; nullopt when its extension names no known kind.
    std::optional<ArchiveFormat> format() const noexcept { return format_; }
    std::int64_t byteCount() const noexcept { return byteCount_; }
    /// Lower-case hexadecimal.
    const std::string& sha256() const noexcept { return sha256_; }
    /// nullopt for a file downloaded here; the accepting proof for a shared copy.
    std::optional<shared_downloads::Proof> sharedProof() const noexcept { return sharedProof_; }
    /// Accepted only if a rotation of the signing key is proved after unpacking; never for a
    /// shared copy.
    bool needsRotatedKeyProof() const noexcept { return needsRotatedKeyProof_; }
    /// What the download address served; nullopt for a shared copy.
    const std::optional<ServedFile>& served() const noexcept { return served_; }
    /// Nothing the source published proved the file; it was fetched only because the installed
    /// copy is validly signed by a developer, so the install checks must hold the payload to that
    /// same team (a changed or unknown team refuses it).
    bool unproved() const noexcept { return unproved_; }

    friend bool operator==(const DownloadedArtifact&, const DownloadedArtifact&) = default;

  private:
    Url fileURL_;
    std::optional<ArchiveFormat> format_;
    std::int64_t byteCount_;
    std::string sha256_;
    std::optional<shared_downloads::Proof> sharedProof_;
    bool needsRotatedKeyProof_;
    std::optional<ServedFile> served_;
    bool unproved_ = false;
};

}  // namespace quellmark
