#pragma once
// Resources by resource path: the path of a file under assets/ (or shaders/) of the
// resource root, without its extension. "Notifications/Reminder1" is
// <root>/assets/Notifications/Reminder1.json; the shader "RIVO/Simulation_FluidForces" is
// <root>/shaders/RIVO/Simulation_FluidForces.glsl. Resource paths use '/', never climb out
// of their folder ("..", absolute paths and backslashes are refused) and are case-sensitive.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/environment.h"

namespace engine {

/// A resource that is missing, unreadable or malformed; what() names the resource and file.
class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResourcesDesc {
  /// The program's --resources; empty: not given.
  std::filesystem::path overrideRoot;
  /// Used when neither overrideRoot nor MINIVA_RESOURCES is set (the build's source tree).
  std::filesystem::path fallbackRoot;
  /// Where MINIVA_RESOURCES is looked up; null: the process's environment.
  Environment environment;
};

/// overrideRoot, else $MINIVA_RESOURCES (when not empty), else fallbackRoot; throws
/// ResourceError when all three are empty. Does not check that the folder exists.
std::filesystem::path ResolveResourceRoot(const ResourcesDesc& desc);

/// <root>/shaders/<resourcePath>.glsl for a checked resource path; throws ResourceError on
/// a refused one. For code that holds only the root.
std::filesystem::path ShaderFilePath(const std::filesystem::path& root, std::string_view resourcePath);

/// The resource files under one root. Reads are synchronous and uncached.
class Resources {
 public:
  /// Throws ResourceError unless root is an existing directory.
  explicit Resources(std::filesystem::path root);
  static Resources Resolve(const ResourcesDesc& desc);

  const std::filesystem::path& Root() const { return root_; }

  /// <root>/assets/<resourcePath><extension> (extension with its dot); throws ResourceError
  /// on a refused path. The file may not exist.
  std::filesystem::path AssetFile(std::string_view resourcePath, std::string_view extension = ".json") const;
  /// <root>/shaders/<resourcePath>.glsl, as ShaderFilePath.
  std::filesystem::path ShaderFile(std::string_view resourcePath) const;
  /// The one file under assets/ named resourcePath plus any extension ("Fonts/Body" finds
  /// Fonts/Body.ttf); throws ResourceError when there is none or more than one.
  std::filesystem::path FindAssetFile(std::string_view resourcePath) const;
  /// A file as messages name it: relative to the root ("assets/Items/Tree.json").
  std::string DisplayName(const std::filesystem::path& file) const;

  bool AssetExists(std::string_view resourcePath, std::string_view extension = ".json") const;
  /// Resource paths of the files ending in extension under the folder path (its subfolders
  /// included), sorted by byte value; folder "" is all of assets/. Throws ResourceError when
  /// the folder does not exist.
  std::vector<std::string> ListAssets(std::string_view folder, std::string_view extension = ".json") const;

  /// The whole asset file; throws ResourceError naming the resource path and file.
  std::string ReadAssetText(std::string_view resourcePath, std::string_view extension = ".json") const;
  std::vector<std::uint8_t> ReadAssetBytes(std::string_view resourcePath, std::string_view extension) const;
  /// Any file under the root given relative to it ("shaders/engine/Blit.glsl").
  std::string ReadText(const std::filesystem::path& relativeFile) const;

 private:
  std::filesystem::path root_;
};

}  // namespace engine
