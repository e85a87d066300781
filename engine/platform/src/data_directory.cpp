/*
 * Decides where the program keeps its data and builds paths below that place. Names are checked as
 * text before they are joined to a folder, so separators, dot components and control characters
 * are dealt with before the disk is touched. DataDirectory stores the chosen root; choosing it
 * creates nothing, and folders are made when Ensure, Folder or File is called. Problems surface as
 * PathError.
 */
#include "engine/platform/data_directory.h"

#include <cstdio>
#include <system_error>

namespace engine {
namespace {

constexpr std::size_t kMaxComponentBytes = 255;

// Makes control bytes visible in messages, for example byte 0x1b as \x1b. Bytes from 0x80 up pass
// unchanged, so UTF-8 names stay readable; the cast to unsigned keeps them from comparing as
// negative.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the reason for refusal, or nothing when the component is acceptable. ".." would climb
// out of the folder, and "." would give one file several names.
std::optional<std::string> RefuseComponent(std::string_view component) {
  if (component.empty()) return "it has an empty path component";
  if (component == "." || component == "..")
    return "it contains the component '" + std::string(component) + "'";
  if (component.size() > kMaxComponentBytes) return "it has a component longer than 255 bytes";
  return std::nullopt;
}

std::string RefusedMessage(const std::filesystem::path& folder, std::string_view name, const std::string& reason) {
  return "refused name '" + Printable(name) + "' under " + folder.string() + ": " + reason;
}

void CreateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw PathError("data directory: cannot create " + folder.string() + ": " + error.message());
  // Checked separately so that something other than a directory at this path gets its own message.
  if (!std::filesystem::is_directory(folder, error))
    throw PathError("data directory: " + folder.string() + " exists and is not a directory");
}

}  // namespace

// Returns why the name is refused, or nothing if it may be used. The reasons are worded to follow
// "refused name ...: " in RefusedMessage.
std::optional<std::string> RefuseRelativeName(std::string_view name, NameRule rule) {
  if (name.empty()) return "it is empty";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return "it contains a NUL character";
    if (byte < 0x20 || byte == 0x7f) return "it contains a control character";
    if (c == '\\') return "it contains a backslash";
  }
  if (name.front() == '/') return "it is an absolute path";
  // A file name is a single component, so any slash is refused.
  if (rule == NameRule::FileName) {
    if (name.find('/') != std::string_view::npos) return "it contains a path separator '/'";
    return RefuseComponent(name);
  }
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = name.find('/', begin);
    const std::string_view component =
        name.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    // An empty component covers doubled and trailing slashes: "a//b" and "a/" are both refused,
    // while "a/b" passes as two components.
    if (auto reason = RefuseComponent(component)) return reason;
    if (end == std::string_view::npos) return std::nullopt;
    begin = end + 1;
  }
}

std::filesystem::path JoinInside(const std::filesystem::path& folder, std::string_view name, NameRule rule) {
  if (auto reason = RefuseRelativeName(name, rule))
    throw PathError(RefusedMessage(folder, name, *reason));
  // Joining an absolute path would replace the folder altogether, so the check above has to come
  // first.
  return folder / std::filesystem::path(std::string(name));
}

// The first source that is set wins: the explicit override, the program's own variable,
// XDG_DATA_HOME, then HOME. The first two may be relative and are resolved against the current
// directory.
std::filesystem::path ResolveDataDirectory(const DataDirectoryDesc& desc) {
  if (!desc.overridePath.empty()) return std::filesystem::absolute(desc.overridePath);
  if (auto dir = NonEmptyVariable(desc.environment, "MINIVA_DATA_DIR"))
    return std::filesystem::absolute(*dir);
  if (auto xdg = NonEmptyVariable(desc.environment, "XDG_DATA_HOME")) {
    const std::filesystem::path base(*xdg);
    // A relative XDG_DATA_HOME is ignored and the search goes on to HOME.
    if (base.is_absolute()) return base / "miniva";
  }
  if (auto home = NonEmptyVariable(desc.environment, "HOME"))
    return std::filesystem::path(*home) / ".local" / "share" / "miniva";
  throw PathError(
      "data directory: none of --data-dir, MINIVA_DATA_DIR, XDG_DATA_HOME (absolute) or HOME is set");
}

DataDirectory::DataDirectory(std::filesystem::path root) : root_(std::move(root)) {}

DataDirectory DataDirectory::Resolve(const DataDirectoryDesc& desc) {
  return DataDirectory(ResolveDataDirectory(desc));
}

std::filesystem::path DataDirectory::Ensure() const {
  CreateFolder(root_);
  return root_;
}

// An empty folder name stands for the root itself, which RefuseRelativeName would otherwise refuse
// as empty.
std::filesystem::path DataDirectory::Folder(std::string_view folder) const {
  if (folder.empty()) return Ensure();
  const std::filesystem::path path = JoinInside(root_, folder, NameRule::RelativePath);
  CreateFolder(path);
  return path;
}

std::filesystem::path DataDirectory::File(std::string_view folder, std::string_view name, NameRule rule) const {
  // Check the name before creating anything, so a refused name leaves no folder behind.
  if (auto reason = RefuseRelativeName(name, rule))
    throw PathError(RefusedMessage(root_ / std::string(folder), name, *reason));
  // Creates the folder but not the file; the caller gets a path whose parent exists.
  return JoinInside(Folder(folder), name, rule);
}

}  // namespace engine
