#pragma once
// A binary min-heap over a growable array, ordered by a comparer object.

#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tessarin::Miniva {

/// A comparer has `int Compare(const T& a, const T& b) const`: negative when a orders first,
/// zero when equal, positive when b orders first.
template <typename TComparer, typename T>
concept ItemComparer = requires(const TComparer& c, const T& a, const T& b) {
  { c.Compare(a, b) } -> std::convertible_to<int>;
};

/// Binary heap: Dequeue() returns the item that compares lowest. Items that compare equal come out
/// in no guaranteed order. The children of slot i are 2i + 1 and 2i + 2.
template <typename T, typename TComparer>
  requires ItemComparer<TComparer, T>
class PriorityQueue {
 public:
  explicit PriorityQueue(TComparer itemComparer) : comparer(std::move(itemComparer)) {}

  /// Adds an item; O(log n).
  void Enqueue(T item) {
    data.push_back(std::move(item));
    std::size_t i = data.size() - 1;
    while (i > 0) {
      const std::size_t parent = (i - 1) / 2;
      if (comparer.Compare(data[i], data[parent]) >= 0) break;
      std::swap(data[i], data[parent]);
      i = parent;
    }
  }

  /// Removes and returns the lowest item; O(log n). Throws std::out_of_range when empty.
  T Dequeue() {
    if (data.empty()) throw std::out_of_range("PriorityQueue::Dequeue(): the queue is empty");
    T front = std::move(data.front());
    if (data.size() > 1) data.front() = std::move(data.back());
    data.pop_back();
    const std::size_t count = data.size();
    std::size_t parent = 0;
    for (;;) {
      std::size_t child = 2 * parent + 1;
      if (child >= count) break;
      if (child + 1 < count && comparer.Compare(data[child + 1], data[child]) < 0) ++child;
      if (comparer.Compare(data[parent], data[child]) <= 0) break;
      std::swap(data[parent], data[child]);
      parent = child;
    }
    return front;
  }

  int Count() const { return static_cast<int>(data.size()); }
  /// The heap's slots in array order (slot 0 is the lowest item).
  const std::vector<T>& Data() const { return data; }
  const TComparer& Comparer() const { return comparer; }

 private:
  std::vector<T> data;
  TComparer comparer;
};

}  // namespace Tessarin::Miniva
