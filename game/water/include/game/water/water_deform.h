#pragma once
// The water deformer's height rule: vertex heights from the brightness of a height image.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/math/types.h"
#include "game/water/pixel_comparer.h"

namespace Tessarin::Miniva {

/// minHeight + Brightness(sample) * (maxHeight - minHeight): black gives minHeight, white maxHeight.
inline float DeformedHeight(const engine::Color& sample, float minHeight, float maxHeight) {
  return minHeight + Brightness(sample) * (maxHeight - minHeight);
}

/// Sets the y of every vertex from `sample(uv)` of its first texture coordinate; x and z stay.
/// `sample` is called as Color(Vec2). Throws std::invalid_argument when the spans differ in length.
template <typename TSampler>
void DeformVertices(std::span<engine::Vec3> vertices, std::span<const engine::Vec2> uvs, const TSampler& sample,
                    float minHeight, float maxHeight) {
  if (vertices.size() != uvs.size())
    throw std::invalid_argument("DeformVertices: " + std::to_string(vertices.size()) + " vertices but " +
                                std::to_string(uvs.size()) + " texture coordinates");
  for (std::size_t i = 0; i < vertices.size(); ++i)
    vertices[i].y = DeformedHeight(sample(uvs[i]), minHeight, maxHeight);
}

}  // namespace Tessarin::Miniva
