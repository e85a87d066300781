#pragma once
// JSON data assets: a file under assets/ read into a typed record by a function that asks
// for each field explicitly through JsonReader, which names the file and the field when
// one is missing or has the wrong type:
//   assets/Items/Tree.json: field 'price': expected number, got string
//
//   Tree ReadTree(const JsonReader& in) {
//     return Tree{.id = in.String("Id"), .price = in.Int("price"),
//                 .stackable = in.Bool("CanBeStacked", false)};
//   }
//   Tree tree = LoadJsonAsset(resources, "Items/Tree", ReadTree);
//
// Documents keep their members in file order (nlohmann::ordered_json).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/types.h"
#include "engine/platform/resources.h"

namespace engine {

/// A malformed asset: File() as messages name it, Field() the path inside it ("" for the
/// whole document, "Colors[2].r" for a nested one).
class AssetError : public ResourceError {
 public:
  AssetError(std::string file, std::string field, const std::string& problem);
  const std::string& File() const { return file_; }
  const std::string& Field() const { return field_; }

 private:
  std::string file_;
  std::string field_;
};

/// A read-only view of one value of a parsed document, carrying its file and field path for
/// messages. It refers into the document, which must outlive it. Every failed read throws
/// AssetError.
class JsonReader {
 public:
  JsonReader(const nlohmann::ordered_json& value, std::string file, std::string field = {});

  const std::string& File() const { return file_; }
  const std::string& FieldPath() const { return field_; }
  const nlohmann::ordered_json& Json() const { return *value_; }

  // The value itself.
  std::string AsString() const;
  /// A JSON integer within int32; 2.0 and 2.5 are refused alike.
  std::int32_t AsInt() const;
  float AsFloat() const;
  double AsDouble() const;
  /// true or false only (0 and 1 are refused).
  bool AsBool() const;
  /// [r, g, b], [r, g, b, a] or {"r": .., "g": .., "b": .., "a": ..} with a optional (1).
  Color AsColor() const;
  /// The elements of an array, each with its index in the field path.
  std::vector<JsonReader> AsArray() const;

  // Members of an object value. The forms with a fallback return it when the member is
  // absent; a member that is present with the wrong type (null included) still throws.
  bool Has(std::string_view name) const;
  JsonReader Field(std::string_view name) const;
  /// The member, which must itself be an object.
  JsonReader Object(std::string_view name) const;
  std::vector<JsonReader> Array(std::string_view name) const;
  std::string String(std::string_view name) const;
  std::string String(std::string_view name, std::string_view fallback) const;
  std::int32_t Int(std::string_view name) const;
  std::int32_t Int(std::string_view name, std::int32_t fallback) const;
  float Float(std::string_view name) const;
  float Float(std::string_view name, float fallback) const;
  double Double(std::string_view name) const;
  bool Bool(std::string_view name) const;
  bool Bool(std::string_view name, bool fallback) const;
  Color ColorField(std::string_view name) const;
  Color ColorField(std::string_view name, Color fallback) const;

  /// Throws for the first member that no call on this reader has asked for: catches
  /// misspelt optional fields, which would otherwise fall back silently.
  void RejectUnread() const;
  /// Throws AssetError for this value with problem as the message's last part.
  [[noreturn]] void Fail(const std::string& problem) const;

 private:
  const nlohmann::ordered_json& RequireObject() const;
  const nlohmann::ordered_json* Find(std::string_view name) const;
  std::string MemberPath(std::string_view name) const;

  const nlohmann::ordered_json* value_;
  std::string file_;
  std::string field_;
  mutable std::vector<std::string> asked_;
};

/// One parsed file; owns the JSON that its readers refer to.
class JsonDocument {
 public:
  /// Parses text; file is only for messages. Throws AssetError "<file>: invalid JSON: ...".
  static JsonDocument Parse(std::string_view text, std::string file);
  /// Reads and parses the asset <root>/assets/<resourcePath>.json.
  static JsonDocument Load(const Resources& resources, std::string_view resourcePath);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonReader Root() const;
  const nlohmann::ordered_json& Json() const { return *json_; }
  const std::string& File() const { return file_; }

 private:
  JsonDocument(std::unique_ptr<nlohmann::ordered_json> json, std::string file);
  std::unique_ptr<nlohmann::ordered_json> json_;
  std::string file_;
};

/// An asset with the resource path it was loaded from.
template <class T>
struct NamedAsset {
  std::string path;
  T value;
  /// The last component of the path ("Reminder1" of "Notifications/Reminder1").
  std::string Name() const { return path.substr(path.rfind('/') + 1); }
};

/// The record read(JsonReader) makes of the asset at resourcePath.
template <class Read>
auto LoadJsonAsset(const Resources& resources, std::string_view resourcePath, Read&& read) {
  const JsonDocument document = JsonDocument::Load(resources, resourcePath);
  return std::forward<Read>(read)(document.Root());
}

/// Every .json asset under folder (subfolders included), in resource-path order. The first
/// bad file throws; nothing is returned partially.
template <class Read>
auto LoadAllJsonAssets(const Resources& resources, std::string_view folder, Read&& read) {
  using T = decltype(read(std::declval<const JsonReader&>()));
  std::vector<NamedAsset<T>> assets;
  for (std::string& path : resources.ListAssets(folder, ".json")) {
    const JsonDocument document = JsonDocument::Load(resources, path);
    T value = read(document.Root());
    assets.push_back(NamedAsset<T>{std::move(path), std::move(value)});
  }
  return assets;
}

/// As LoadAllJsonAssets, but a bad file is skipped: onBad(error) gets its AssetError (which
/// names the file and field) and the rest load. For content where one damaged asset must not
/// stop the others (reminders, say).
template <class Read, class OnBad>
auto LoadEveryGoodJsonAsset(const Resources& resources, std::string_view folder, Read&& read, OnBad&& onBad) {
  using T = decltype(read(std::declval<const JsonReader&>()));
  std::vector<NamedAsset<T>> assets;
  for (std::string& path : resources.ListAssets(folder, ".json")) {
    try {
      const JsonDocument document = JsonDocument::Load(resources, path);
      T value = read(document.Root());
      assets.push_back(NamedAsset<T>{std::move(path), std::move(value)});
    } catch (const AssetError& e) {
      onBad(e);
    }
  }
  return assets;
}

}  // namespace engine
