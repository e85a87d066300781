#pragma once
#include "engine/math/types.h"

namespace engine {

/// An axis-aligned box given by centre and half-extents.
struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};

  static Bounds FromMinMax(const Vec3& min, const Vec3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  Vec3 Min() const { return center - extents; }
  Vec3 Max() const { return center + extents; }
  Vec3 Size() const { return extents * 2.0f; }
  /// Grows the box so that it holds p.
  void Encapsulate(const Vec3& p);
  void Encapsulate(const Bounds& b);
  bool Contains(const Vec3& p) const;
  bool Intersects(const Bounds& b) const;
  /// The box around this box moved by m (all eight corners).
  Bounds Transformed(const Mat4& m) const;
  bool operator==(const Bounds&) const = default;
};

/// A rectangle given by its lower-left corner and size (y up).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  static Rect FromMinMax(Vec2 min, Vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 Size() const { return {width, height}; }
  /// Min inclusive, max exclusive, as screen hit tests need.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  bool operator==(const Rect&) const = default;
};

/// An integer rectangle of texels or pixels: x, y of the lower-left cell, width, height.
struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const IntRect&) const = default;
};

}  // namespace engine
