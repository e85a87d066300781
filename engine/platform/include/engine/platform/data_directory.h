#pragma once
// The application's data directory, where the key-value store, snapshots, screenshots and
// logs of the game live, and the guard that keeps file names built from outside values
// inside their folder.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/platform/environment.h"

namespace engine {

/// A path that may not be used, or a directory that cannot be made; what() names both.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class NameRule {
  FileName,      ///< one path component: no '/' at all
  RelativePath,  ///< components separated by single '/', none of them "." or ".."
};

/// Why name may not be joined under a folder, or nullopt when it may. Always refused: the
/// empty name, NUL and other control characters, a backslash, a leading '/', the components
/// "." and "..", empty components ("a//b", "a/"), components over 255 bytes; FileName also
/// refuses every '/'. The check is on the text only; it does not follow symbolic links.
std::optional<std::string> RefuseRelativeName(std::string_view name, NameRule rule);

/// folder / name when RefuseRelativeName accepts name; otherwise throws PathError
/// "refused name '<name>' under <folder>: <reason>" (control bytes shown as \xNN).
std::filesystem::path JoinInside(const std::filesystem::path& folder, std::string_view name, NameRule rule);

struct DataDirectoryDesc {
  /// The program's --data-dir; empty: not given. A relative path is taken from the
  /// current directory.
  std::filesystem::path overridePath;
  /// Where variables are looked up; null: the process's environment.
  Environment environment;
};

/// The data directory, first match wins: overridePath; $MINIVA_DATA_DIR; $XDG_DATA_HOME/miniva
/// (only when absolute, as the base-directory convention says); $HOME/.local/share/miniva.
/// Empty variables count as unset. Throws PathError when none applies. Creates nothing.
std::filesystem::path ResolveDataDirectory(const DataDirectoryDesc& desc = {});

/// One data directory. Nothing is created on construction; each accessor below creates the
/// folders it returns (with their parents) on first use and throws PathError when it cannot.
class DataDirectory {
 public:
  explicit DataDirectory(std::filesystem::path root);
  /// The directory ResolveDataDirectory(desc) names.
  static DataDirectory Resolve(const DataDirectoryDesc& desc = {});

  /// The root path as given; not created by this call.
  const std::filesystem::path& Root() const { return root_; }
  /// The root, created if missing.
  std::filesystem::path Ensure() const;
  /// A folder under the root (RelativePath rule, so "Screenshots/3" is fine), created;
  /// an empty folder means the root.
  std::filesystem::path Folder(std::string_view folder) const;
  /// The path of file name (checked by rule) in folder (as in Folder, created). The file
  /// itself is not touched.
  std::filesystem::path File(std::string_view folder, std::string_view name,
                             NameRule rule = NameRule::FileName) const;

 private:
  std::filesystem::path root_;
};

}  // namespace engine
