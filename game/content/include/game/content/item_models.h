#pragma once
// The catalogue's item models: for each template key, a small tree of parts, each with its
// own mesh and the kind of surface each sub-mesh is drawn with. The templates of game/items
// turn a model into scene objects; nothing here needs a GPU.
//
// Conventions of every model: the root part is index 0 and carries the item's key as its
// name; the front faces -z; the origin is the point the item rests on (the ground contact,
// or the waterline for boats). Parts named kSnapSitNode / kSnapStandNode have no mesh and mark
// where a figure that sits or stands goes (its origin there, facing the part's -z).
// Figures name the places they can take in `snapTo` ("Sit", "Stand"). A person's face is the
// part kFaceNode, a child of its head, with its own mesh and blend shapes (see BuildFaceMesh).

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/mesh.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva::Content {

/// Names of the nodes later stages look for in an item's tree.
inline constexpr std::string_view kSnapSitNode = "SnapSit";
inline constexpr std::string_view kSnapStandNode = "SnapStand";
inline constexpr std::string_view kHeadNode = "Head";
inline constexpr std::string_view kFaceNode = "Face";

/// The shared materials a sub-mesh can be drawn with.
enum class ItemSurface : std::uint8_t {
  Matte,  ///< most of every item
  Gloss,  ///< glass, water-worn stone, polished gold
  Metal,  ///< chrome and iron, the sharpest highlight
  Face,   ///< the eyes, brows and mouth of a person
};

struct ItemPart {
  std::string name;
  /// Index of the parent part; -1 only for the root (part 0).
  int parent = -1;
  engine::Vec3 position{0.0f};
  /// Euler degrees (z, then x, then y).
  engine::Vec3 eulerAngles{0.0f};
  engine::Vec3 scale{1.0f};
  /// Null: a node without a renderer (a snap place).
  std::shared_ptr<const engine::gfx::Mesh> mesh;
  /// One per sub-mesh of mesh.
  std::vector<ItemSurface> surfaces;
};

struct ItemModel {
  std::string key;
  std::vector<ItemPart> parts;
  /// The snap places a figure can take ("Sit", "Stand"); empty for everything else.
  std::vector<std::string> snapTo;
};

/// The keys of every catalogue model, in a fixed order.
std::span<const std::string_view> ItemModelKeys();
/// The model of key; std::out_of_range names the key when there is none.
ItemModel BuildItemModel(std::string_view key);

}  // namespace Tessarin::Miniva::Content
