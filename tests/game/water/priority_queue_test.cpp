/*
 * Checks a binary heap queue that takes its order from a comparer object, then the comparer that
 * ranks picture coordinates by ground brightness, then the brightness formula under both. The heap
 * tests use plain integers, so a failure there concerns the heap alone. The coordinate test then
 * puts the real comparer into the same queue and reads its order back through dequeues.
 */
#include "game/water/priority_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "game/water/pixel_comparer.h"

namespace Tessarin::Miniva {
namespace {

struct IntComparer {
  int Compare(int a, int b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};

// The root has no parent, so the walk starts at slot 1; slot 4, for example, is compared with slot
// (4 - 1) / 2 = 1. A failed ASSERT_LE returns from this helper, not from the calling test.
template <typename T, typename C>
void ExpectHeapProperty(const PriorityQueue<T, C>& queue) {
  const auto& data = queue.Data();
  for (std::size_t i = 1; i < data.size(); ++i)
    ASSERT_LE(queue.Comparer().Compare(data[(i - 1) / 2], data[i]), 0) << "slot " << i << " is below its parent";
}

TEST(WaterPriorityQueue, ReturnsItemsLowestFirstAndRefusesAnEmptyDequeue) {
  PriorityQueue<int, IntComparer> queue{IntComparer{}};
  for (int v : {3, 1, 2}) queue.Enqueue(v);
  ASSERT_EQ(queue.Count(), 3);
  EXPECT_EQ(queue.Dequeue(), 1);
  EXPECT_EQ(queue.Dequeue(), 2);
  EXPECT_EQ(queue.Dequeue(), 3);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_THROW(queue.Dequeue(), std::out_of_range);
}

// Interleaved pushes and pops with many equal keys, checked against a multiset after every step.
TEST(WaterPriorityQueue, KeepsTheHeapPropertyUnderRandomOperations) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    PriorityQueue<int, IntComparer> queue{IntComparer{}};
    std::multiset<int> reference;
    for (int step = 0; step < 400; ++step) {
      if (reference.empty() || rng() % 3 != 0) {
        // Sixteen possible keys over 400 steps make duplicates certain. About two steps in three
        // push, so the heap tends to grow until the drain below.
        const int v = static_cast<int>(rng() % 16);
        queue.Enqueue(v);
        reference.insert(v);
      } else {
        ASSERT_EQ(queue.Dequeue(), *reference.begin());
        // Erasing by iterator removes one copy; erasing by value would drop all equal keys and put
        // the counts out of step.
        reference.erase(reference.begin());
      }
      ASSERT_EQ(queue.Count(), static_cast<int>(reference.size()));
      ExpectHeapProperty(queue);
    }
    while (!reference.empty()) {
      ASSERT_EQ(queue.Dequeue(), *reference.begin());
      reference.erase(reference.begin());
      ExpectHeapProperty(queue);
    }
  }
}

// A 3x2 image, so that an index of x * height + y or a brightness formula with swapped weights
// gives a different order.
TEST(WaterPixelComparer, OrdersCoordinatesByGroundBrightnessAtRowMajorIndex) {
  using engine::Color;
  using engine::IVec2;
  auto ground = std::make_shared<const std::vector<Color>>(std::vector<Color>{
      Color(0.9f, 0.9f, 0.9f), Color(0, 0, 1), Color(0.5f, 0.5f, 0.5f),  // y = 0: 0.9, 0.114, 0.5
      Color(0, 1, 0), Color(1, 0, 0), Color(0.0f, 0.0f, 0.0f, 0.0f),     // y = 1: 0.587, 0.299, 0
  });
  PriorityQueue<IVec2, PixelComparer> queue{PixelComparer(ground, 3)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) queue.Enqueue(IVec2(x, y));
  // The dequeue order follows 0, 0.114, 0.299, 0.5, 0.587, 0.9. Pixel (2, 1) comes first because
  // its index is 1 * 3 + 2 = 5, the black entry.
  const std::vector<IVec2> expected = {{2, 1}, {1, 0}, {1, 1}, {2, 0}, {0, 1}, {0, 0}};
  for (const IVec2& e : expected) {
    const IVec2 got = queue.Dequeue();
    EXPECT_EQ(got, e) << "got (" << got.x << ", " << got.y << ")";
  }
}

TEST(WaterBrightness, WeighsChannelsAndReadsGreysBackExactly) {
  EXPECT_FLOAT_EQ(Brightness(engine::Color(1, 0, 0, 0.3f)), 0.299f);
  EXPECT_FLOAT_EQ(Brightness(engine::Color(0, 1, 0)), 0.587f);
  EXPECT_FLOAT_EQ(Brightness(engine::Color(0, 0, 1)), 0.114f);
  // Levels are stored as greys and later compared with `<` against the value they came from.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const float v = i < 256 ? static_cast<float>(i) / 255.0f : std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
    // The comparison is exact because a rounding error of one step would make a stored level test
    // as below the value it came from.
    ASSERT_EQ(Brightness(engine::Color(v, v, v, 1.0f)), v) << "grey " << v;
  }
}

}  // namespace
}  // namespace Tessarin::Miniva
