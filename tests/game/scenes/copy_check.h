#pragma once
// A check of Runtime::Copy: the copy of a tree must hold no reference back into the tree it
// was copied from.
//
// Two ways in. The references a component declares (VisitReferences) are compared with the
// source's, one by one: one naming something inside the source must name its copy, one naming
// something outside must name the same thing. And every byte the copy allocated (each copied
// component and any heap storage its copy constructor made: vectors, maps, captures of
// callbacks) is scanned for a handle of an object or component of the source tree; a handle
// found there that the component does not declare is one the copy cannot remap. The scan
// needs the program's operator new to record allocations (copy_check.cpp replaces it; link
// that file into one test program only).
//
// What it cannot see: handles kept in storage the copy shares rather than copies (behind a
// shared_ptr), outside the copy (a static, a service), or in a form that is not a handle (an
// index, a name, a raw pointer).

#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace copycheck {

struct CopyResult {
  /// The copy's root (under the parent given).
  engine::SceneObject* copy = nullptr;
  /// One line per problem, naming the component, its object and what the reference names.
  std::vector<std::string> problems;
  /// Components copied and handles they declare, to show the check saw something.
  int components = 0;
  int declaredReferences = 0;
};

/// Copies source under parent and checks the copy. parent should be inactive so that no
/// callback of the copy runs during the check; the caller destroys the copy.
CopyResult CopyAndCheck(engine::Runtime& runtime, const engine::SceneObject& source, engine::NodeTransform& parent);

/// "Root/Child/Leaf".
std::string PathOf(const engine::SceneObject& object);

}  // namespace copycheck
