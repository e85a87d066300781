/*
 * Reads typed values from JSON and reports problems with the file and the path of the field.
 * JsonDocument owns the parsed tree, and JsonReader is a light view of one value in it, so the
 * tree must outlive its readers. Typed getters go through Field to a child reader and then convert
 * with one of the As methods, which throw AssetError on a mismatch. Each reader remembers the
 * member names it was asked for, and RejectUnread uses that record to report members nobody asked
 * about.
 */
#include "engine/platform/json_asset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Numbers are shown with their value, as in "number 3.5"; other kinds by type alone, which keeps
// long strings and arrays out of messages.
std::string Describe(const OrderedJson& value) {
  std::string text = value.type_name();
  if (value.is_number()) text += " " + value.dump();
  return text;
}

std::string Expected(std::string_view expected, const OrderedJson& got) {
  return "expected " + std::string(expected) + ", got " + Describe(got);
}

std::string MessageOf(const std::string& file, const std::string& field, const std::string& problem) {
  if (field.empty()) return file + ": " + problem;
  return file + ": field '" + field + "': " + problem;
}

}  // namespace

// The base class is initialised before the members, so the message is built before file and field
// are moved from.
AssetError::AssetError(std::string file, std::string field, const std::string& problem)
    : ResourceError(MessageOf(file, field, problem)), file_(std::move(file)), field_(std::move(field)) {}

JsonReader::JsonReader(const OrderedJson& value, std::string file, std::string field)
    : value_(&value), file_(std::move(file)), field_(std::move(field)) {}

void JsonReader::Fail(const std::string& problem) const { throw AssetError(file_, field_, problem); }

std::string JsonReader::AsString() const {
  if (!value_->is_string()) Fail(Expected("string", *value_));
  return value_->get<std::string>();
}

std::int32_t JsonReader::AsInt() const {
  // A number written with a fraction is refused even if it is whole, such as 3.0, because the
  // parser stores it as floating point.
  if (!value_->is_number_integer()) Fail(Expected("integer", *value_));
  // Large unsigned values need their own check: read as signed 64-bit, 18446744073709551615 would
  // turn into -1 and pass the range test.
  if (value_->is_number_unsigned()) {
    const auto v = value_->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      Fail(Expected("32-bit integer", *value_));
    return static_cast<std::int32_t>(v);
  }
  const auto v = value_->get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    Fail(Expected("32-bit integer", *value_));
  return static_cast<std::int32_t>(v);
}

// Integers are accepted too and converted.
double JsonReader::AsDouble() const {
  if (!value_->is_number()) Fail(Expected("number", *value_));
  return value_->get<double>();
}

float JsonReader::AsFloat() const {
  const double v = AsDouble();
  // Converting a double beyond float's range is undefined, so 1e39, for example, is refused first.
  if (std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    Fail(Expected("number within float range", *value_));
  return static_cast<float>(v);
}

bool JsonReader::AsBool() const {
  if (!value_->is_boolean()) Fail(Expected("boolean", *value_));
  return value_->get<bool>();
}

Color JsonReader::AsColor() const {
  constexpr std::string_view kColour = "colour ([r, g, b], [r, g, b, a] or {r, g, b, a})";
  if (value_->is_array()) {
    if (value_->size() != 3 && value_->size() != 4) Fail(Expected(kColour, *value_) + " of " +
                                                          std::to_string(value_->size()) + " elements");
    const std::vector<JsonReader> c = AsArray();
    // Alpha defaults to 1 in the three-element form, as it does in the object form when "a" is
    // absent.
    return Color{c[0].AsFloat(), c[1].AsFloat(), c[2].AsFloat(), c.size() == 4 ? c[3].AsFloat() : 1.0f};
  }
  if (value_->is_object()) {
    const Color colour{Float("r"), Float("g"), Float("b"), Float("a", 1.0f)};
    // Comes after all four reads, so that a misspelled member such as "alpha" is reported instead
    // of silently giving the default.
    RejectUnread();
    return colour;
  }
  // Fail throws, so no return value is needed here.
  Fail(Expected(kColour, *value_));
}

// Each element gets a reader whose path carries its index, such as "items[2]". The readers point
// into the same tree and copy no JSON.
std::vector<JsonReader> JsonReader::AsArray() const {
  if (!value_->is_array()) Fail(Expected("array", *value_));
  std::vector<JsonReader> elements;
  elements.reserve(value_->size());
  for (std::size_t i = 0; i < value_->size(); ++i)
    elements.emplace_back((*value_)[i], file_, field_ + "[" + std::to_string(i) + "]");
  return elements;
}

const OrderedJson& JsonReader::RequireObject() const {
  if (!value_->is_object()) Fail(Expected("object", *value_));
  return *value_;
}

const OrderedJson* JsonReader::Find(std::string_view name) const {
  const OrderedJson& object = RequireObject();
  // The name is noted even if the member is absent, and before the result is known. Has therefore
  // also marks a name as known, which is how optional fields get past RejectUnread.
  if (std::find(asked_.begin(), asked_.end(), name) == asked_.end()) asked_.emplace_back(name);
  const auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

// Builds the path shown in errors: "speed" under "items[2]" becomes "items[2].speed", while
// members of the root have no prefix.
std::string JsonReader::MemberPath(std::string_view name) const {
  return field_.empty() ? std::string(name) : field_ + "." + std::string(name);
}

bool JsonReader::Has(std::string_view name) const { return Find(name) != nullptr; }

JsonReader JsonReader::Field(std::string_view name) const {
  const OrderedJson* member = Find(name);
  if (member == nullptr) throw AssetError(file_, MemberPath(name), "missing");
  // The new reader starts its own record of names. To check a nested object, call RejectUnread on
  // the same reader its members were read from, not on a second one obtained from Field.
  return JsonReader(*member, file_, MemberPath(name));
}

JsonReader JsonReader::Object(std::string_view name) const {
  JsonReader member = Field(name);
  // Fails here if the member is no object, instead of at the first access to one of its members.
  member.RequireObject();
  return member;
}

std::vector<JsonReader> JsonReader::Array(std::string_view name) const { return Field(name).AsArray(); }

std::string JsonReader::String(std::string_view name) const { return Field(name).AsString(); }
// The fallback applies just when the member is missing. A member that is present with the wrong
// type, null included, still throws; the other getters with a fallback behave alike.
std::string JsonReader::String(std::string_view name, std::string_view fallback) const {
  return Has(name) ? Field(name).AsString() : std::string(fallback);
}
std::int32_t JsonReader::Int(std::string_view name) const { return Field(name).AsInt(); }
std::int32_t JsonReader::Int(std::string_view name, std::int32_t fallback) const {
  return Has(name) ? Field(name).AsInt() : fallback;
}
float JsonReader::Float(std::string_view name) const { return Field(name).AsFloat(); }
float JsonReader::Float(std::string_view name, float fallback) const {
  return Has(name) ? Field(name).AsFloat() : fallback;
}
double JsonReader::Double(std::string_view name) const { return Field(name).AsDouble(); }
bool JsonReader::Bool(std::string_view name) const { return Field(name).AsBool(); }
bool JsonReader::Bool(std::string_view name, bool fallback) const {
  return Has(name) ? Field(name).AsBool() : fallback;
}
Color JsonReader::ColorField(std::string_view name) const { return Field(name).AsColor(); }
Color JsonReader::ColorField(std::string_view name, Color fallback) const {
  return Has(name) ? Field(name).AsColor() : fallback;
}

// Call it after the last read from this reader. It checks one level, so nested objects need a call
// of their own, and it throws at the first unknown member.
void JsonReader::RejectUnread() const {
  for (const auto& member : RequireObject().items()) {
    if (std::find(asked_.begin(), asked_.end(), member.key()) == asked_.end())
      throw AssetError(file_, MemberPath(member.key()), "unknown field");
  }
}

JsonDocument::JsonDocument(std::unique_ptr<OrderedJson> json, std::string file)
    : json_(std::move(json)), file_(std::move(file)) {}
// The tree lives on the heap, so moving a document leaves its address unchanged and existing
// readers keep working.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::Parse(std::string_view text, std::string file) {
  auto json = std::make_unique<OrderedJson>();
  try {
    *json = OrderedJson::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The library's text starts with its own error id; its position part is what helps.
    std::string detail = error.what();
    // The library's message begins with a bracketed id that spells "parse_error" with an
    // underscore, so this search skips it and finds the readable part. If the phrase is absent,
    // the full message is kept.
    const std::size_t at = detail.find("parse error");
    throw AssetError(std::move(file), "", "invalid JSON: " + (at == std::string::npos ? detail : detail.substr(at)));
  }
  return JsonDocument(std::move(json), std::move(file));
}

JsonDocument JsonDocument::Load(const Resources& resources, std::string_view resourcePath) {
  const std::string text = resources.ReadAssetText(resourcePath, ".json");
  // The text is parsed under its display name, which is what later error messages show.
  return Parse(text, resources.DisplayName(resources.AssetFile(resourcePath, ".json")));
}

// The reader points into json_, so it must not be used after the document is destroyed or assigned
// another tree.
JsonReader JsonDocument::Root() const { return JsonReader(*json_, file_); }

}  // namespace engine
