/*
 * Reads JSON assets into typed values through JsonReader and pins down the exact error text for
 * bad input. Files written under a temporary assets folder are loaded through Resources with
 * LoadJsonAsset or LoadAllJsonAssets, while other tests parse text directly with
 * JsonDocument::Parse. ReadTree is the reader function most cases share. Failures arrive as
 * AssetError, whose message names the file first and then the path of the field.
 */
#include "engine/platform/json_asset.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace engine {
namespace {

using testing::TempDir;

// Sample record with required, optional, colour and list fields, filled by ReadTree.
struct Tree {
  std::string id;
  float price = 0.0f;
  int stock = 0;
  float height = 0.0f;
  bool stackable = false;
  Color tint;
  std::vector<Color> palette;
};

// Fields without a second argument are required; the others fall back to it when absent. Braced
// initialisers run in order, so with several bad fields the first one read here is the one
// reported.
Tree ReadTree(const JsonReader& in) {
  Tree tree{.id = in.String("Id"),
            .price = in.Float("price"),
            .stock = in.Int("stock", 0),
            .height = in.Float("height", 1.5f),
            .stackable = in.Bool("CanBeStacked", false),
            .tint = in.ColorField("tint", Color::White())};
  // Each element's reader carries its index, which is how an error comes to name 'palette[1][1]'.
  for (const JsonReader& colour : in.Array("palette")) tree.palette.push_back(colour.AsColor());
  // Has to come after the last read: a member nobody has asked for by now is reported as unknown,
  // which catches misspelt optional names such as 'Canbestacked'.
  in.RejectUnread();
  return tree;
}

class JsonAssetTest : public ::testing::Test {
 protected:
  // Serves as the root for Resources, which finds "Items/Tree" at assets/Items/Tree.json below it.
  TempDir temp_;
};

TEST_F(JsonAssetTest, ReadsATypedRecordWithDefaultsForAbsentFields) {
  temp_.Write("assets/Items/Tree.json", R"({
    "Id": "tree", "price": 12.5, "stock": 3, "CanBeStacked": true,
    "palette": [[1, 0.5, 0], [0, 0, 1, 0.25], {"r": 0.1, "g": 0.2, "b": 0.3}]
  })");
  const Resources resources(temp_.Path());
  const Tree tree = LoadJsonAsset(resources, "Items/Tree", ReadTree);
  EXPECT_EQ(tree.id, "tree");
  EXPECT_EQ(tree.price, 12.5f);
  EXPECT_EQ(tree.stock, 3);
  EXPECT_EQ(tree.height, 1.5f) << "absent: the fallback";
  EXPECT_TRUE(tree.stackable);
  EXPECT_EQ(tree.tint, Color::White());
  ASSERT_EQ(tree.palette.size(), 3u);
  // Three components are enough for a colour; alpha then becomes 1.
  EXPECT_EQ(tree.palette[0], Color(1, 0.5f, 0, 1));
  EXPECT_EQ(tree.palette[1], Color(0, 0, 1, 0.25f));
  EXPECT_EQ(tree.palette[2], Color(0.1f, 0.2f, 0.3f, 1));
}

TEST_F(JsonAssetTest, MissingAndMistypedFieldsNameTheFileAndTheField) {
  temp_.Write("assets/Items/Tree.json", R"({"Id": "tree", "price": "12", "palette": []})");
  temp_.Write("assets/Items/Bush.json", R"({"Id": "bush", "palette": []})");
  const Resources resources(temp_.Path());
  // Returns a plain text when nothing is thrown, so an unexpected success shows up as a mismatch
  // in the comparison.
  auto messageOf = [&](const char* path) {
    try {
      LoadJsonAsset(resources, path, ReadTree);
    } catch (const AssetError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // Digits inside a string are not converted to a number.
  EXPECT_EQ(messageOf("Items/Tree"), "assets/Items/Tree.json: field 'price': expected number, got string");
  EXPECT_EQ(messageOf("Items/Bush"), "assets/Items/Bush.json: field 'price': missing");
}

// Each document is read by ReadTree; the message says exactly what is wrong and where.
TEST_F(JsonAssetTest, EveryKindOfBadValueHasItsMessage) {
  // The required fields except price, without braces, so that a case can append the members it
  // tests.
  const std::string base = R"("Id": "t", "palette": [])";
  struct Case {
    std::string text;
    std::string message;
  };
  // An integer must be written as one, so even 2.0 is refused, and it must fit 32 bits: 3000000000
  // is above 2147483647. Likewise 1e300 is a valid JSON number but beyond float's range of about
  // 3.4e38. In the last case the brace after the trailing comma is the twelfth character, hence
  // column 12.
  const Case kCases[] = {
      {"{" + base + R"(, "price": 1, "stock": 2.5})", "field 'stock': expected integer, got number 2.5"},
      {"{" + base + R"(, "price": 1, "stock": 2.0})", "field 'stock': expected integer, got number 2.0"},
      {"{" + base + R"(, "price": 1, "stock": 3000000000})",
       "field 'stock': expected 32-bit integer, got number 3000000000"},
      {"{" + base + R"(, "price": 1, "stock": -3000000000})",
       "field 'stock': expected 32-bit integer, got number -3000000000"},
      {"{" + base + R"(, "price": 1, "stock": "2"})", "field 'stock': expected integer, got string"},
      {"{" + base + R"(, "price": null})", "field 'price': expected number, got null"},
      {"{" + base + R"(, "price": 1, "CanBeStacked": 1})", "field 'CanBeStacked': expected boolean, got number 1"},
      {"{" + base + R"(, "price": 1, "height": "tall"})", "field 'height': expected number, got string"},
      {"{" + base + R"(, "price": 1, "height": 1e300})",
       "field 'height': expected number within float range, got number 1e+300"},
      {R"({"Id": "t", "price": 1, "palette": [[1, 1, 1], [1, "x", 1]]})",
       "field 'palette[1][1]': expected number, got string"},
      {R"({"Id": "t", "price": 1, "palette": [[1, 1]]})",
       "field 'palette[0]': expected colour ([r, g, b], [r, g, b, a] or {r, g, b, a}), got array of 2 elements"},
      {R"({"Id": "t", "price": 1, "palette": [{"r": 1, "g": 1}]})", "field 'palette[0].b': missing"},
      {R"({"Id": "t", "price": 1, "palette": [{"r": 1, "g": 1, "b": 1, "alpha": 1}]})",
       "field 'palette[0].alpha': unknown field"},
      {R"({"Id": "t", "price": 1, "palette": {}})", "field 'palette': expected array, got object"},
      {"{" + base + R"(, "price": 1, "Canbestacked": true})", "field 'Canbestacked': unknown field"},
      {"[1, 2]", "expected object, got array"},
      {R"({"Id": "t",})", "invalid JSON: parse error at line 1, column 12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    try {
      // Parsing belongs inside the try because malformed text throws here, before ReadTree runs.
      const JsonDocument document = JsonDocument::Parse(c.text, "assets/Items/Case.json");
      ReadTree(document.Root());
      ADD_FAILURE() << "read without error";
    } catch (const AssetError& error) {
      const std::string message = error.what();
      // rfind from position 0 can match only at the start, so this is a prefix test; further text
      // may follow, as after a parse error.
      EXPECT_EQ(message.rfind("assets/Items/Case.json: " + c.message, 0), 0u) << message;
      EXPECT_EQ(error.File(), "assets/Items/Case.json");
    }
  }
}

TEST_F(JsonAssetTest, LoadAllReadsEveryAssetUnderAFolderInOrder) {
  // Written in the order B, A so that the order of the results cannot come from the order of
  // creation.
  temp_.Write("assets/Notifications/B.json", R"({"Title": "second"})");
  temp_.Write("assets/Notifications/A.json", R"({"Title": "first"})");
  temp_.Write("assets/Notifications/Later/C.json", R"({"Title": "third"})");
  const Resources resources(temp_.Path());
  auto readTitle = [](const JsonReader& in) { return in.String("Title"); };
  const auto all = LoadAllJsonAssets(resources, "Notifications", readTitle);
  ASSERT_EQ(all.size(), 3u);
  // The path is relative to the assets folder and has no extension; Name() is its last component.
  EXPECT_EQ(all[0].path, "Notifications/A");
  EXPECT_EQ(all[0].Name(), "A");
  EXPECT_EQ(all[0].value, "first");
  EXPECT_EQ(all[1].value, "second");
  EXPECT_EQ(all[2].path, "Notifications/Later/C");
  EXPECT_EQ(all[2].Name(), "C");

  // Added after resources was built, so the folder has to be listed at the time of the call. One
  // bad asset makes the whole load throw.
  temp_.Write("assets/Notifications/Later/D.json", R"({"Title": 4})");
  try {
    LoadAllJsonAssets(resources, "Notifications", readTitle);
    ADD_FAILURE() << "a bad asset was loaded";
  } catch (const AssetError& error) {
    EXPECT_STREQ(error.what(), "assets/Notifications/Later/D.json: field 'Title': expected string, got number 4");
  }
}

TEST_F(JsonAssetTest, DocumentsKeepMemberOrderAndReadersReportTheirOwnFailures) {
  const JsonDocument document = JsonDocument::Parse(R"({"zeta": 1, "alpha": {"inner": 2}})", "assets/Order.json");
  std::vector<std::string> keys;
  // A default nlohmann::json object sorts its keys and would give alpha first.
  for (const auto& member : document.Json().items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha"}));

  const JsonReader inner = document.Root().Object("alpha");
  EXPECT_EQ(inner.FieldPath(), "alpha");
  EXPECT_EQ(inner.Int("inner"), 2);
  try {
    // Fail lets calling code report a rule of its own with the same file and field prefix as the
    // built-in errors.
    inner.Field("inner").Fail("must be odd");
    ADD_FAILURE();
  } catch (const AssetError& error) {
    EXPECT_STREQ(error.what(), "assets/Order.json: field 'alpha.inner': must be odd");
    EXPECT_EQ(error.Field(), "alpha.inner");
  }
  // zeta holds a number, so it cannot be opened as an object.
  EXPECT_THROW(document.Root().Object("zeta"), AssetError);
}

}  // namespace
}  // namespace engine
