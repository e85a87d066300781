// Ray and sphere queries. Bullet's trees find the candidates (the world's btDbvt of
// collider boxes, a mesh's quantized BVH of triangles); the exact intersection is
// computed here in closed form, because Bullet's iterative convex casts stop within a
// tolerance and would make hit points depend on ray length. Everything here only reads
// the world, so worker threads run it while the fence holds the world still.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace engine::physics_detail {
namespace {

// Below this a direction counts as parallel: directly for a component in Slabs, and relative to
// the squared axis length in RayCapsule.
constexpr float kParallel = 1e-12f;

// A hit before it is tied to a collider. Shapes other than meshes leave triangle at -1 and uv at
// zero.
struct Candidate {
  float t = kUnlimited;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  int triangle = -1;
  Vec2 uv{0.0f};
};

// Entry and exit of o + d t with an axis-aligned box; false when the line misses it.
bool Slabs(const Vec3& o, const Vec3& d, const Vec3& lo, const Vec3& hi, float& tIn, float& tOut, int& axisIn) {
  // tIn stays negative when the origin lies inside the box, and axisIn names the axis of the entry
  // face; callers use these to reject inside starts and to choose the normal.
  tIn = -kUnlimited;
  tOut = kUnlimited;
  axisIn = -1;
  for (int i = 0; i < 3; ++i) {
    // Dividing by a near-zero component is avoided: such a ray either stays between these two
    // planes for its whole length or never gets there.
    if (std::fabs(d[i]) < kParallel) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    const float inv = 1.0f / d[i];
    float t0 = (lo[i] - o[i]) * inv;
    float t1 = (hi[i] - o[i]) * inv;
    // A negative direction meets the high plane first. For o = -3, d = 1 and a slab of -1..1 the
    // pair is 2 and 4.
    if (t0 > t1) std::swap(t0, t1);
    // Strictly greater, so when two faces are entered at the same moment the lower axis gives the
    // normal.
    if (t0 > tIn) {
      tIn = t0;
      axisIn = i;
    }
    tOut = std::min(tOut, t1);
    if (tIn > tOut) return false;
  }
  return true;
}

Vec3 ClosestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A segment of zero length is a point; this also avoids dividing by zero.
  if (len2 <= 0.0f) return a;
  const float s = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * s;
}

// First t >= 0 at which the unit ray enters the sphere; false if it starts inside or misses.
bool RaySphere(const Vec3& o, const Vec3& d, const Vec3& c, float r, float& t) {
  const Vec3 oc = o - c;
  // The sign tells where the origin is: negative inside, zero on the surface. From distance 5
  // towards a unit sphere, cc = 24, b = -5 and h = 1, so t = 5 - 1 = 4.
  const float cc = glm::dot(oc, oc) - r * r;
  if (cc < 0.0f) return false;
  const float b = glm::dot(oc, d);
  const float h = b * b - cc;
  // A positive b means the ray is heading away from the centre, so from outside it cannot enter.
  if (h < 0.0f || b > 0.0f) return false;
  t = -b - std::sqrt(h);
  return t >= 0.0f;
}

// Entry of the unit ray into the capsule around segment a-b; false from inside or on a miss.
bool RayCapsule(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, float r, float& t) {
  if (glm::length(o - ClosestOnSegment(o, a, b)) < r) return false;
  const Vec3 ba = b - a;
  const Vec3 oa = o - a;
  const float baba = glm::dot(ba, ba);
  // Without a length there is no cylinder, just the sphere around a.
  if (baba <= 0.0f) return RaySphere(o, d, a, r, t);
  const float bard = glm::dot(ba, d);
  const float baoa = glm::dot(ba, oa);
  const float rdoa = glm::dot(d, oa);
  const float oaoa = glm::dot(oa, oa);
  // Zero when the ray runs along the axis. The side wall then has no entry point and the end
  // spheres below decide.
  const float qa = baba - bard * bard;
  float best = kUnlimited;
  if (qa > kParallel * baba) {
    // The cylinder equation is multiplied by the squared axis length, so the axis need not be
    // normalised. For a = 0, b = (0,2,0), r = 0.5 and a ray from (-3,1,0) along x: qa = 4, qb =
    // -12, qc = 35, h = 4 and tc = (12 - 2) / 4 = 2.5.
    const float qb = baba * rdoa - baoa * bard;
    const float qc = baba * oaoa - baoa * baoa - r * r * baba;
    const float h = qb * qb - qa * qc;
    if (h >= 0.0f) {
      const float tc = (-qb - std::sqrt(h)) / qa;
      // Position along the axis, scaled the same way: 0 is at a and baba at b. Outside that range
      // the endless cylinder was hit beyond the capsule's ends.
      const float y = baoa + tc * bard;
      if (tc >= 0.0f && y > 0.0f && y < baba) best = tc;
    }
  }
  if (best == kUnlimited) {
    // The body missed or was entered beyond an end: the end spheres decide.
    float ts = 0.0f;
    if (RaySphere(o, d, a, r, ts)) best = std::min(best, ts);
    if (RaySphere(o, d, b, r, ts)) best = std::min(best, ts);
  }
  if (best == kUnlimited) return false;
  t = best;
  return true;
}

// Two-sided ray/triangle test; u, v weigh b and c.
bool RayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, float& t, float& u,
                 float& v) {
  const Vec3 e1 = b - a;
  const Vec3 e2 = c - a;
  const Vec3 p = glm::cross(d, e2);
  const float det = glm::dot(e1, p);
  // Near zero for a ray in the triangle's plane or a triangle without area. The sign of det is
  // otherwise ignored, which makes the test two-sided.
  if (std::fabs(det) < 1e-20f) return false;
  const float inv = 1.0f / det;
  const Vec3 s = o - a;
  u = glm::dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const Vec3 q = glm::cross(s, e1);
  v = glm::dot(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  // Measured in units of d, which need not have length 1; RayMesh depends on this.
  t = glm::dot(e2, q) * inv;
  return t >= 0.0f;
}

// Barycentric weights of p (in the triangle's plane) for b and c.
void Barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, float& u, float& v) {
  const Vec3 v0 = b - a, v1 = c - a, v2 = p - a;
  const float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
  const float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
  const float den = d00 * d11 - d01 * d01;
  // A triangle without area has no such weights; 0, 0 selects corner a.
  if (den == 0.0f) {
    u = v = 0.0f;
    return;
  }
  u = (d11 * d20 - d01 * d21) / den;
  v = (d00 * d21 - d01 * d20) / den;
}

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
Vec3 ClosestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  // The tests go through corners and edges before the interior, and the later ones rely on the
  // earlier ones having failed.
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // Edge ab. For a = 0, b = (4,0,0), c = (0,4,0) and p = (2,-3,1): d1 = 8, d3 = -8 and vc = -192,
  // so the point is a + ab * 8/16 = (2,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float den = 1.0f / (va + vb + vc);
  return a + ab * (vb * den) + ac * (vc * den);
}

// Sphere of radius r swept along the unit ray against triangle abc; a triangle the sphere
// already touches at the start is skipped.
bool SweepTriangle(const Vec3& o, const Vec3& d, float r, float tMax, const Vec3& a, const Vec3& b, const Vec3& c,
                   float& t, Vec3& contact) {
  Vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  // Triangles without area have no plane and are never hit.
  if (len <= 0.0f) return false;
  n /= len;
  // Signed distance to the plane. side records which face the sphere starts on, and approach is
  // how fast the centre nears the plane; zero or less means it does not.
  const float s0 = glm::dot(o - a, n);
  const float side = s0 >= 0.0f ? 1.0f : -1.0f;
  const float approach = -side * glm::dot(d, n);
  // Only a sphere whose centre is closer than r to the plane can already touch the triangle, so
  // the costlier closest-point test is left to the other branch. At distance 5 with r = 1 and
  // approach 0.5, the plane is reached at t = 8.
  if (std::fabs(s0) >= r) {
    // Any contact touches the plane first: moving away, or reaching it too late, is a miss.
    if (approach <= 0.0f || (std::fabs(s0) - r) / approach > tMax) return false;
  } else if (glm::length(o - ClosestOnTriangle(o, a, b, c)) < r) {
    return false;
  }
  if (approach > 0.0f) {
    const float tf = (std::fabs(s0) - r) / approach;
    // Centre at the moment the sphere meets the plane, moved by r towards it: the touching point.
    // It counts only if it lies within the triangle.
    const Vec3 p = o + d * tf - n * (side * r);
    float u = 0, v = 0;
    Barycentric(p, a, b, c, u, v);
    if (tf >= 0.0f && u >= 0.0f && v >= 0.0f && u + v <= 1.0f) {
      t = tf;
      contact = p;
      return true;
    }
  }
  // No contact on the face, so the first touch is on an edge or corner. Sweeping a sphere against
  // an edge equals casting a ray at a capsule around it, whose round ends cover the corners.
  float best = kUnlimited;
  const Vec3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
  for (const auto& e : edges) {
    float te = 0.0f;
    if (RayCapsule(o, d, e[0], e[1], r, te) && te < best) {
      best = te;
      contact = ClosestOnSegment(o + d * te, e[0], e[1]);
    }
  }
  if (best == kUnlimited) return false;
  t = best;
  return true;
}

// --- Per collider kind --------------------------------------------------------------

bool RayBox(const ColliderRecord& r, const Vec3& o, const Vec3& d, Candidate& out) {
  // The basis is a pure rotation, so its transpose is its inverse and lengths are kept: t in the
  // box's frame is the world distance.
  const Mat3 inv = glm::transpose(r.basis);
  const Vec3 ol = inv * (o - r.worldCenter);
  const Vec3 dl = inv * d;
  float tIn = 0, tOut = 0;
  int axis = -1;
  if (!Slabs(ol, dl, -r.halfExtents, r.halfExtents, tIn, tOut, axis)) return false;
  if (tIn < 0.0f || axis < 0) return false;  // starts inside, or behind
  Vec3 nl{0.0f};
  // The normal points against the ray on the entry axis.
  nl[axis] = dl[axis] > 0.0f ? -1.0f : 1.0f;
  out.t = tIn;
  out.point = o + d * tIn;
  out.normal = r.basis * nl;
  return true;
}

bool RaySphereCollider(const ColliderRecord& r, const Vec3& o, const Vec3& d, Candidate& out) {
  float t = 0;
  if (!RaySphere(o, d, r.worldCenter, r.radius, t)) return false;
  out.t = t;
  out.point = o + d * t;
  out.normal = glm::normalize(out.point - r.worldCenter);
  return true;
}

bool RayCapsuleCollider(const ColliderRecord& r, const Vec3& o, const Vec3& d, Candidate& out) {
  float t = 0;
  if (!RayCapsule(o, d, r.segA, r.segB, r.radius, t)) return false;
  out.t = t;
  out.point = o + d * t;
  out.normal = glm::normalize(out.point - ClosestOnSegment(out.point, r.segA, r.segB));
  return true;
}

const Vec3* Tri(const ColliderMesh& m, int tri, Vec3 (&v)[3]) {
  for (int k = 0; k < 3; ++k) v[k] = m.positions[m.indices[static_cast<std::size_t>(tri) * 3 + k]];
  return v;
}

Vec2 TriUv(const ColliderMesh& m, int tri, float u, float v) {
  // Meshes without texture coordinates report (0, 0).
  if (m.uv0.empty()) return Vec2{0.0f};
  const std::size_t i = static_cast<std::size_t>(tri) * 3;
  return m.uv0[m.indices[i]] * (1.0f - u - v) + m.uv0[m.indices[i + 1]] * u + m.uv0[m.indices[i + 2]] * v;
}

// Collects the best triangle hit of a mesh in its local (unscaled) space, where the ray
// parameter equals the world distance because the map is affine.
struct MeshRayCallback : btTriangleCallback {
  const ColliderMesh* mesh = nullptr;
  Vec3 o{0.0f}, d{0.0f};
  float tMax = 0.0f;
  float bestT = kUnlimited;
  int bestTri = -1;
  float bestU = 0, bestV = 0;

  void processTriangle(btVector3*, int, int triangleIndex) override {
    Vec3 v[3];
    // The corners are read from the mesh by index; the ones Bullet passes in are not used.
    Tri(*mesh, triangleIndex, v);
    float t = 0, u = 0, w = 0;
    if (!RayTriangle(o, d, v[0], v[1], v[2], t, u, w) || t > tMax) return;
    // On equal distance, as on a shared edge, the lower triangle index wins, so the answer does
    // not depend on the order in which the BVH is walked.
    if (t < bestT || (t == bestT && triangleIndex < bestTri)) {
      bestT = t;
      bestTri = triangleIndex;
      bestU = u;
      bestV = w;
    }
  }
};

bool RayMesh(const ColliderRecord& r, const Vec3& o, const Vec3& d, float tMax, Candidate& out) {
  const MeshData& md = *r.mesh;
  const Vec3 ol = Vec3(r.toLocal * Vec4(o, 1.0f));
  // Deliberately not normalised. With scale 2, dl has length 0.5, and a surface 10 away in the
  // world is 5 away locally: 5 / 0.5 gives t = 10 again.
  const Vec3 dl = Mat3(r.toLocal) * d;
  float tIn = 0, tOut = 0;
  int axis = 0;
  // A flat mesh has a box of zero thickness; the padding keeps rounding from losing rays that hit
  // it.
  const Vec3 pad{1e-4f};
  if (!Slabs(ol, dl, md.localMin - pad, md.localMax + pad, tIn, tOut, axis)) return false;
  // Clipping to the box gives Bullet a finite segment even for an unlimited ray. It limits only
  // which triangles are visited, since the callback measures t from the true origin.
  tIn = std::max(tIn, 0.0f);
  tOut = std::min(tOut, tMax);
  if (tIn > tOut) return false;
  MeshRayCallback cb;
  cb.mesh = md.mesh.get();
  cb.o = ol;
  cb.d = dl;
  cb.tMax = tMax;
  md.bvh->performRaycast(&cb, ToBt(ol + dl * tIn), ToBt(ol + dl * tOut));
  if (cb.bestTri < 0) return false;
  Vec3 v[3];
  Tri(*md.mesh, cb.bestTri, v);
  Vec3 n = glm::normalize(r.normalMatrix * glm::cross(v[1] - v[0], v[2] - v[0]));
  // Triangles are hit from both sides, so the normal is turned to face the ray whatever the
  // winding or a mirroring scale.
  if (glm::dot(n, d) > 0.0f) n = -n;
  out.t = cb.bestT;
  out.point = o + d * cb.bestT;
  out.normal = n;
  out.triangle = cb.bestTri;
  out.uv = TriUv(*md.mesh, cb.bestTri, cb.bestU, cb.bestV);
  return true;
}

bool SweepBox(const ColliderRecord& r, const Vec3& o, const Vec3& d, float radius, Candidate& out) {
  const Mat3 inv = glm::transpose(r.basis);
  const Vec3 ol = inv * (o - r.worldCenter);
  const Vec3 dl = inv * d;
  const Vec3 e = r.halfExtents;
  // A sphere that overlaps the box at the start is no hit, as with the other shapes.
  if (glm::length(ol - glm::clamp(ol, -e, e)) < radius) return false;
  float tIn = 0, tOut = 0;
  int axis = -1;
  // The box grown by the radius contains every centre position at contact, though its corners are
  // sharp where the true outline is round.
  if (!Slabs(ol, dl, -e - Vec3(radius), e + Vec3(radius), tIn, tOut, axis) || tIn < 0.0f || axis < 0) return false;
  const Vec3 p = ol + dl * tIn;
  const int u = (axis + 1) % 3, w = (axis + 2) % 3;
  Vec3 contact{0.0f};
  float t = kUnlimited;
  // Over the flat part of the face the grown box is exact. With half extents 1, radius 0.5 and a
  // start at x = -5 along x: tIn = 3.5, p.x = -1.5 and the contact is at x = -1.
  if (std::fabs(p[u]) <= e[u] && std::fabs(p[w]) <= e[w]) {
    Vec3 nl{0.0f};
    nl[axis] = dl[axis] > 0.0f ? -1.0f : 1.0f;
    t = tIn;
    contact = p - nl * radius;
  } else {
    // Entered the fattened box near an edge: the rounded edges (capsules) decide.
    for (int ax = 0; ax < 3; ++ax) {
      const int a1 = (ax + 1) % 3, a2 = (ax + 2) % 3;
      // For each axis, the two bits of s choose the signs on the other two axes, giving the four
      // parallel edges and twelve in all.
      for (int s = 0; s < 4; ++s) {
        Vec3 a{0.0f};
        a[a1] = (s & 1) ? e[a1] : -e[a1];
        a[a2] = (s & 2) ? e[a2] : -e[a2];
        Vec3 b = a;
        a[ax] = -e[ax];
        b[ax] = e[ax];
        float te = 0.0f;
        if (RayCapsule(ol, dl, a, b, radius, te) && te < t) {
          t = te;
          contact = ClosestOnSegment(ol + dl * te, a, b);
        }
      }
    }
    // The path crossed a sharp corner of the grown box but passed outside the rounded edge.
    if (t == kUnlimited) return false;
  }
  out.t = t;
  out.point = r.worldCenter + r.basis * contact;
  out.normal = glm::normalize(r.basis * ((ol + dl * t) - contact));
  return true;
}

bool SweepSphere(const ColliderRecord& r, const Vec3& o, const Vec3& d, float radius, Candidate& out) {
  float t = 0;
  // Sweeping a sphere at a sphere is a ray against the summed radii. With radii 1 and 0.5 and
  // centres 5 apart, t = 3.5, while the reported point lies on the collider's surface, 4 from the
  // origin.
  if (!RaySphere(o, d, r.worldCenter, r.radius + radius, t)) return false;
  const Vec3 n = glm::normalize(o + d * t - r.worldCenter);
  out.t = t;
  out.normal = n;
  out.point = r.worldCenter + n * r.radius;
  return true;
}

bool SweepCapsule(const ColliderRecord& r, const Vec3& o, const Vec3& d, float radius, Candidate& out) {
  float t = 0;
  if (!RayCapsule(o, d, r.segA, r.segB, r.radius + radius, t)) return false;
  const Vec3 c = o + d * t;
  // The nearest axis point gives the normal, and stepping r.radius along it puts the contact on
  // the collider rather than at the swept centre.
  const Vec3 axisPoint = ClosestOnSegment(c, r.segA, r.segB);
  const Vec3 n = glm::normalize(c - axisPoint);
  out.t = t;
  out.normal = n;
  out.point = axisPoint + n * r.radius;
  return true;
}

struct MeshSweepCallback : btTriangleCallback {
  const ColliderRecord* rec = nullptr;
  Vec3 o{0.0f}, d{0.0f};
  float radius = 0.0f, tMax = 0.0f;
  float bestT = kUnlimited;
  int bestTri = -1;
  Vec3 bestContact{0.0f};

  void processTriangle(btVector3*, int, int triangleIndex) override {
    const std::uint32_t* idx = &rec->mesh->mesh->indices[static_cast<std::size_t>(triangleIndex) * 3];
    // Tested in world space, because under uneven scale the sphere would be an ellipsoid in the
    // mesh's local space.
    const Vec3& a = rec->worldPositions[idx[0]];
    const Vec3& b = rec->worldPositions[idx[1]];
    const Vec3& c = rec->worldPositions[idx[2]];
    float t = 0;
    Vec3 contact{0.0f};
    // Each hit shortens the limit, so later triangles can be dismissed by the plane test. An equal
    // t still passes, to reach the index tie-break below.
    const float limit = std::min(tMax, bestT);
    if (!SweepTriangle(o, d, radius, limit, a, b, c, t, contact) || t > limit) return;
    if (t < bestT || (t == bestT && triangleIndex < bestTri)) {
      bestT = t;
      bestTri = triangleIndex;
      bestContact = contact;
    }
  }
};

bool SweepMesh(const ColliderRecord& r, const Vec3& o, const Vec3& d, float radius, float tMax, Candidate& out) {
  const MeshData& md = *r.mesh;
  const Mat3 toLocal3 = Mat3(r.toLocal);
  const Vec3 ol = Vec3(r.toLocal * Vec4(o, 1.0f));
  const Vec3 dl = toLocal3 * d;
  // Half extents of the local box around the (ellipsoidal, in local space) sphere.
  const Mat3 rows = glm::transpose(toLocal3);
  // A sphere mapped by a matrix reaches radius times the length of row i along axis i. With x
  // scaled by 2, that row has length 0.5, so radius 1 needs 0.5 locally; the small addition covers
  // rounding.
  const Vec3 h = radius * Vec3(glm::length(rows[0]), glm::length(rows[1]), glm::length(rows[2])) + Vec3(1e-4f);
  float tIn = 0, tOut = 0;
  int axis = 0;
  if (!Slabs(ol, dl, md.localMin - h, md.localMax + h, tIn, tOut, axis)) return false;
  tIn = std::max(tIn, 0.0f);
  tOut = std::min(tOut, tMax);
  if (tIn > tOut) return false;
  MeshSweepCallback cb;
  cb.rec = &r;
  cb.o = o;
  cb.d = d;
  cb.radius = radius;
  cb.tMax = tMax;
  // The cast starts at the ray origin so that triangles it starts on are seen and skipped.
  md.bvh->performConvexcast(&cb, ToBt(ol), ToBt(ol + dl * tOut), ToBt(-h), ToBt(h));
  if (cb.bestTri < 0) return false;
  Vec3 v[3];
  for (int k = 0; k < 3; ++k) v[k] = r.worldPositions[md.mesh->indices[static_cast<std::size_t>(cb.bestTri) * 3 + k]];
  float u = 0, w = 0;
  // Weights within a triangle survive an affine map, so those found in world space serve for the
  // texture coordinates.
  Barycentric(cb.bestContact, v[0], v[1], v[2], u, w);
  out.t = cb.bestT;
  out.point = cb.bestContact;
  out.normal = glm::normalize(o + d * cb.bestT - cb.bestContact);
  out.triangle = cb.bestTri;
  out.uv = TriUv(*md.mesh, cb.bestTri, u, w);
  return true;
}

bool TestCollider(const ColliderRecord& r, const Vec3& o, const Vec3& d, float tMax, float radius, Candidate& out) {
  bool hit = false;
  // Radius 0 takes the plain ray tests. Mesh tests get tMax to prune triangles; the other shapes
  // are held to it by the final comparison, where a hit exactly at tMax counts.
  if (radius > 0.0f) {
    switch (r.kind) {
      case Kind::Box: hit = SweepBox(r, o, d, radius, out); break;
      case Kind::Sphere: hit = SweepSphere(r, o, d, radius, out); break;
      case Kind::Capsule: hit = SweepCapsule(r, o, d, radius, out); break;
      case Kind::Mesh: hit = SweepMesh(r, o, d, radius, tMax, out); break;
    }
  } else {
    switch (r.kind) {
      case Kind::Box: hit = RayBox(r, o, d, out); break;
      case Kind::Sphere: hit = RaySphereCollider(r, o, d, out); break;
      case Kind::Capsule: hit = RayCapsuleCollider(r, o, d, out); break;
      case Kind::Mesh: hit = RayMesh(r, o, d, tMax, out); break;
    }
  }
  return hit && out.t <= tMax;
}

RayHit MakeHit(const ColliderRecord& r, const Candidate& c) {
  RayHit h;
  h.point = c.point;
  h.normal = c.normal;
  h.distance = c.t;
  h.collider = r.owner;
  h.colliderId = r.Id();
  h.triangleIndex = c.triangle;
  h.textureCoord = c.uv;
  return h;
}

// Visits every leaf whose box the swept sphere (radius 0: the ray) may touch.
template <class Fn>
struct LeafVisitor : btDbvt::ICollide {
  explicit LeafVisitor(Fn& f) : fn(f) {}
  Fn& fn;
  LayerMask mask = 0;
  bool triggers = false;
  void Process(const btDbvtNode* leaf) override {
    // UpdateQueryData stores the record's address in the leaf. Layer and trigger flag are read
    // here, before the exact test, so filtered colliders cost no intersection work.
    const auto& r = *static_cast<const ColliderRecord*>(leaf->data);
    if ((r.LayerBit() & mask) == 0) return;
    if (r.trigger && !triggers) return;
    fn(r);
  }
};

template <class Fn>
void VisitLeaves(const btDbvt& tree, const Vec3& o, const Vec3& d, float tMax, float radius, LayerMask mask,
                 QueryTriggers triggers, Fn fn) {
  if (tree.m_root == nullptr || mask == 0) return;
  const btDbvtVolume& root = tree.m_root->volume;
  float tIn = 0, tOut = 0;
  int axis = 0;
  const Vec3 grow{radius + 1e-3f};
  // Clipping against the root box rejects rays that miss everything and turns an unlimited
  // distance into a finite one.
  if (!Slabs(o, d, FromBt(root.Mins()) - grow, FromBt(root.Maxs()) + grow, tIn, tOut, axis)) return;
  const float end = std::min(tMax, tOut);
  if (end < 0.0f) return;
  // The traversal needs a finite segment; the exact tests below use the true maximum.
  const float length = std::max(end * 1.0001f + 1e-3f, 1e-3f);
  LeafVisitor<Fn> visitor(fn);
  visitor.mask = mask;
  visitor.triggers = triggers == QueryTriggers::Collide;
  const btVector3 from = ToBt(o);
  const btVector3 to = ToBt(o + d * length);
  btVector3 inv;
  // Bullet's box test multiplies by the inverse direction, so a zero component gets a very large
  // number instead of a division by zero.
  for (int i = 0; i < 3; ++i) inv[i] = d[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / d[i];
  unsigned int signs[3] = {inv[0] < 0.0f, inv[1] < 0.0f, inv[2] < 0.0f};
  // One traversal stack per thread, kept between queries.
  thread_local btAlignedObjectArray<const btDbvtNode*> stack;
  // Each node box is widened by the radius during the walk, so the sphere's path can be treated as
  // a line.
  const btVector3 box(radius, radius, radius);
  tree.rayTestInternal(tree.m_root, from, to, inv, signs, length, -box, box, stack, visitor);
}

bool Normalised(const Ray& ray, Vec3& d) {
  const float len = glm::length(ray.direction);
  // Rejects zero, NaN and infinite directions. With unit length, t is the distance in world units.
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  d = ray.direction / len;
  return true;
}

bool Better(const Candidate& c, const ColliderRecord& r, const std::optional<RayHit>& best) {
  if (!best) return true;
  // Equal distances go to the lower collider index, which keeps the result independent of the
  // tree's shape.
  return c.t < best->distance || (c.t == best->distance && r.index < best->colliderId.index);
}

}  // namespace

std::optional<RayHit> WorldImpl::QueryRay(const RayQuery& q) const { return QuerySphere(q, 0.0f); }

std::optional<RayHit> WorldImpl::QuerySphere(const RayQuery& q, float radius) const {
  Vec3 d{0.0f};
  // A negative or NaN distance gives no hit; 0 is allowed.
  if (!Normalised(q.ray, d) || !(q.maxDistance >= 0.0f)) return std::nullopt;
  std::optional<RayHit> best;
  const Vec3 o = q.ray.origin;
  VisitLeaves(tree, o, d, q.maxDistance, radius, q.layerMask, q.triggers, [&](const ColliderRecord& r) {
    Candidate c;
    // The best distance so far becomes the limit, which spares work on farther colliders. An equal
    // distance still passes TestCollider, so Better can settle the tie.
    const float limit = best ? best->distance : q.maxDistance;
    if (TestCollider(r, o, d, limit, radius, c) && Better(c, r, best)) best = MakeHit(r, c);
  });
  return best;
}

std::vector<RayHit> WorldImpl::QueryRayAll(const RayQuery& q) const {
  std::vector<RayHit> hits;
  Vec3 d{0.0f};
  if (!Normalised(q.ray, d) || !(q.maxDistance >= 0.0f)) return hits;
  const Vec3 o = q.ray.origin;
  VisitLeaves(tree, o, d, q.maxDistance, 0.0f, q.layerMask, q.triggers, [&](const ColliderRecord& r) {
    Candidate c;
    // The full distance is used each time because all hits are wanted. A collider adds at most
    // one, so a mesh reports its nearest triangle and not the others behind it.
    if (TestCollider(r, o, d, q.maxDistance, 0.0f, c)) hits.push_back(MakeHit(r, c));
  });
  // The tree yields colliders in no useful order; sorting by distance and then index makes the
  // list repeatable.
  std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.colliderId.index < b.colliderId.index);
  });
  return hits;
}

}  // namespace engine::physics_detail
