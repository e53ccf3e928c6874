#pragma once
// Recognising the user's own development builds, which are left alone entirely: never checked,
// offered an update or installed over, and never named to the maker's service.
//
// Thread contract: the constants and tests are pure; `InstallRecords` may be called from any
// thread (its mutex guards only the exchange of the lookup, which runs outside the lock).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quellmark {

class DevelopmentBuild {
  public:
    DevelopmentBuild() = delete;

    /// The certificate extension that marks a development signing certificate.
    static constexpr std::string_view kDevelopmentMarker = "1.2.840.113635.100.6.1.12";
    /// The code requirement that a development signature satisfies.
    static const std::string& requirement();

    /// The bundle at `path` (its last component) lies below a "DerivedData" folder, or below a
    /// "Build" folder directly followed by "Products". Judged after removing "." and ".."
    /// components; names compare exactly.
    static bool isInBuildFolder(std::string_view path);

    static std::string rowLine();
    static std::string explainer();

    /// Whether the program itself installed the application with a bundle identifier. Answers
    /// false until the environment sets a lookup that asks the update history.
    class InstallRecords {
      public:
        using Lookup = std::function<bool(std::string_view bundleID)>;

        InstallRecords();
        void set(Lookup lookup);
        bool contains(std::string_view bundleID) const;

      private:
        mutable std::mutex lock_;
        Lookup lookup_;
    };

    /// The one shared record, made on first use.
    static InstallRecords& quellmarkInstalls();
};

}  // namespace quellmark
