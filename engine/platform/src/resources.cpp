/*
 * Finds the resource root, turns resource paths such as "ui/button" into files below it, and reads
 * or lists them. Resolve picks the root and the constructor checks that it is a directory; after
 * that the lookups check the given path, join it to the root and only then touch the disk.
 * Failures surface as ResourceError with a text that names the resource, except that AssetExists
 * reports a missing file as false.
 */
#include "engine/platform/resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/platform/data_directory.h"

namespace engine {
namespace {

// Has to run before the path is joined to the root, because joining an absolute path with / drops
// everything to its left.
void CheckResourcePath(std::string_view resourcePath, std::string_view what) {
  if (auto reason = RefuseRelativeName(resourcePath, NameRule::RelativePath))
    throw ResourceError("invalid " + std::string(what) + " path '" + std::string(resourcePath) + "': " + *reason);
}

std::string ReadWhole(const std::filesystem::path& file, const std::string& displayName, std::string_view what) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    throw ResourceError(std::string(what) + ": " + displayName + " not found (" + file.string() + ")");
  // On failure file_size gives the largest uintmax_t, so the buffer is sized only after error has
  // been checked. Binary mode matters too: with newline translation the count read could differ
  // from size and fail the check below. An empty file passes, with 0 bytes read of 0.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (!error && in.is_open()) {
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(size));
  }
  if (error || !in.is_open() || static_cast<std::uintmax_t>(in.gcount()) != size)
    throw ResourceError(std::string(what) + ": cannot read " + displayName + " (" + file.string() + ")");
  return text;
}

std::string Quoted(std::string_view resourcePath) { return "resource '" + std::string(resourcePath) + "'"; }

}  // namespace

// The explicit override wins over the environment variable, and that over the fallback; whether
// the directory exists is left to the Resources constructor.
std::filesystem::path ResolveResourceRoot(const ResourcesDesc& desc) {
  if (!desc.overrideRoot.empty()) return desc.overrideRoot;
  if (auto root = NonEmptyVariable(desc.environment, "MINIVA_RESOURCES")) return *root;
  if (!desc.fallbackRoot.empty()) return desc.fallbackRoot;
  throw ResourceError("resources: no root given: pass --resources or set MINIVA_RESOURCES");
}

std::filesystem::path ShaderFilePath(const std::filesystem::path& root, std::string_view resourcePath) {
  CheckResourcePath(resourcePath, "shader");
  return root / "shaders" / (std::string(resourcePath) + ".glsl");
}

Resources::Resources(std::filesystem::path root) : root_(std::move(root)) {
  std::error_code error;
  if (!std::filesystem::is_directory(root_, error))
    throw ResourceError("resources: root " + root_.string() + " is not a directory");
}

Resources Resources::Resolve(const ResourcesDesc& desc) { return Resources(ResolveResourceRoot(desc)); }

// The extension is appended as plain text, so it must bring its own dot: "ui/button" with ".png"
// gives assets/ui/button.png under the root.
std::filesystem::path Resources::AssetFile(std::string_view resourcePath, std::string_view extension) const {
  CheckResourcePath(resourcePath, "resource");
  return root_ / "assets" / (std::string(resourcePath) + std::string(extension));
}

std::filesystem::path Resources::ShaderFile(std::string_view resourcePath) const {
  return ShaderFilePath(root_, resourcePath);
}

std::filesystem::path Resources::FindAssetFile(std::string_view resourcePath) const {
  const std::filesystem::path stem = AssetFile(resourcePath, "");
  std::vector<std::filesystem::path> matches;
  std::error_code error;
  // Kept apart from error, so that one entry whose status cannot be read does not end the loop.
  std::error_code statusError;
  for (std::filesystem::directory_iterator it(stem.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& file = it->path();
    // stem() removes only the last extension: hero.png matches "hero", while hero.png.meta has the
    // stem hero.png and does not.
    if (it->is_regular_file(statusError) && file.has_extension() && file.stem() == stem.filename())
      matches.push_back(file);
  }
  if (matches.empty())
    throw ResourceError(Quoted(resourcePath) + ": no file " + DisplayName(stem) + ".* (under " + root_.string() + ")");
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string names;
    for (const auto& m : matches) names += (names.empty() ? "" : ", ") + DisplayName(m);
    throw ResourceError(Quoted(resourcePath) + ": more than one file: " + names);
  }
  return matches.front();
}

std::string Resources::DisplayName(const std::filesystem::path& file) const {
  return file.lexically_relative(root_).generic_string();
}

// A refused path still throws here; a folder of that name gives false.
bool Resources::AssetExists(std::string_view resourcePath, std::string_view extension) const {
  std::error_code error;
  return std::filesystem::is_regular_file(AssetFile(resourcePath, extension), error);
}

std::vector<std::string> Resources::ListAssets(std::string_view folder, std::string_view extension) const {
  if (!folder.empty()) CheckResourcePath(folder, "resource folder");
  const std::filesystem::path assets = root_ / "assets";
  const std::filesystem::path base = folder.empty() ? assets : assets / std::string(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(base, error))
    throw ResourceError("resource folder '" + std::string(folder) + "': " + DisplayName(base) +
                        " is not a directory (under " + root_.string() + ")");
  std::vector<std::string> paths;
  std::error_code statusError;
  for (std::filesystem::recursive_directory_iterator it(base, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(statusError)) continue;
    // Relative to assets and not to the folder asked for, so that a result can go straight back
    // into AssetFile with the same extension.
    const std::string relative = it->path().lexically_relative(assets).generic_string();
    // For ".png", ui/button.png has 13 characters and loses 4, leaving ui/button. An empty
    // extension lists files under their full names.
    if (relative.size() > extension.size() && relative.ends_with(extension))
      paths.push_back(relative.substr(0, relative.size() - extension.size()));
  }
  // A walk that broke off throws, so a caller does not take part of the list for the whole.
  if (error) throw ResourceError("resource folder '" + std::string(folder) + "': cannot list: " + error.message());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Resources::ReadAssetText(std::string_view resourcePath, std::string_view extension) const {
  const std::filesystem::path file = AssetFile(resourcePath, extension);
  return ReadWhole(file, DisplayName(file), Quoted(resourcePath));
}

std::vector<std::uint8_t> Resources::ReadAssetBytes(std::string_view resourcePath, std::string_view extension) const {
  const std::string text = ReadAssetText(resourcePath, extension);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Resources::ReadText(const std::filesystem::path& relativeFile) const {
  const std::string relative = relativeFile.generic_string();
  CheckResourcePath(relative, "file");
  const std::filesystem::path file = root_ / relativeFile;
  return ReadWhole(file, DisplayName(file), "file '" + relative + "'");
}

}  // namespace engine
