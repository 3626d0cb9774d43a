#include "memory/admission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace cw {
namespace {

// A request made on a thread of its own, which the gate may keep waiting;
// `admitted` turns true once it got in.
class RequestOnItsOwnThread {
 public:
  RequestOnItsOwnThread(AdmissionGate* gate, std::uint64_t bytes)
      : thread_([this, gate, bytes] {
          Admission a(gate, bytes);
          admitted_ = true;
        }) {}
  bool admitted() const { return admitted_.load(); }
  void Join() { thread_.join(); }

 private:
  std::atomic<bool> admitted_{false};
  std::thread thread_;
};

TEST(AdmissionGate, ALoneRequestGoesAheadWhateverItsSize) {
  AdmissionGate gate(100);
  gate.Acquire(1000);
  EXPECT_EQ(gate.in_flight(), 1000u);
  // Beside it nothing fits, and a try does not wait.
  EXPECT_FALSE(gate.TryAcquire(1));
  gate.Release(1000);
  EXPECT_TRUE(gate.TryAcquire(60));
  EXPECT_TRUE(gate.TryAcquire(40));
  EXPECT_FALSE(gate.TryAcquire(1));
}

TEST(Admission, KnowsWhetherAnythingElseHeldMemoryBesideIt) {
  AdmissionGate gate(100);
  {
    Admission alone(&gate, 10);
    ASSERT_TRUE(alone.TryGrow(20));  // its own growth is no company
    EXPECT_FALSE(alone.HadCompany());
  }
  {
    Admission first(&gate, 10);
    Admission second(&gate, 10);
    EXPECT_TRUE(first.HadCompany());   // admitted after it, in flight now
    EXPECT_TRUE(second.HadCompany());  // in flight when it was granted
  }
  {
    Admission first(&gate, 10);
    { Admission passing(&gate, 10); }
    EXPECT_TRUE(first.HadCompany());  // came and went meanwhile
  }
  EXPECT_FALSE(Admission().HadCompany());
}

TEST(AdmissionGate, ARequestWaitsUntilItFits) {
  AdmissionGate gate(100);
  Admission first(&gate, 70);
  RequestOnItsOwnThread second(&gate, 50);
  while (gate.waiting() == 0) std::this_thread::yield();
  EXPECT_FALSE(second.admitted());
  first.ShrinkTo(50);  // 50 + 50 fits
  second.Join();
  EXPECT_TRUE(second.admitted());
  EXPECT_EQ(gate.in_flight(), 50u);
  EXPECT_EQ(gate.peak_in_flight(), 100u);
}

TEST(AdmissionGate, TheCacheGivesWayBeforeAnyoneWaits) {
  std::uint64_t held = 80;
  std::vector<std::uint64_t> trims;
  AdmissionGate gate(100, Reclaimable{[&] { return held; },
                                      [&](std::uint64_t keep) {
                                        trims.push_back(keep);
                                        held = std::min(held, keep);
                                      }});
  Admission a(&gate, 30);  // alone: the cache is cut to 70
  EXPECT_EQ(held, 70u);
  Admission b(&gate, 40);  // 30 + 40 in flight leaves 30 for the cache
  EXPECT_EQ(held, 30u);
  EXPECT_FALSE(gate.TryAcquire(31));
  EXPECT_EQ(trims.back(), 30u);  // no trim for a request that cannot fit
}

TEST(AdmissionGate, BesideOthersARequestMustFitTheSystemsHeadroomToo) {
  std::uint64_t headroom = 20;
  AdmissionGate gate(100, {}, [&] { return headroom; });
  EXPECT_TRUE(gate.TryAcquire(50));  // alone: goes ahead
  EXPECT_FALSE(gate.TryAcquire(30));
  EXPECT_TRUE(gate.TryAcquire(20));
  headroom = 40;
  EXPECT_TRUE(gate.TryAcquire(30));
  EXPECT_FALSE(gate.TryAcquire(1));  // the budget is spent
}

// Blocks freed inside a photograph stay in the cache only while the budget
// has room beside what is in flight.
TEST(AdmissionGate, TellsTheCacheTheRoomBesideWhatIsInFlight) {
  std::uint64_t room = 12345;
  Reclaimable cache;
  cache.room = [&](std::uint64_t r) { room = r; };
  AdmissionGate gate(100, cache);
  {
    Admission a(&gate, 30);
    EXPECT_EQ(room, 70u);
    ASSERT_TRUE(a.TryGrow(50));
    EXPECT_EQ(room, 20u);
    a.ShrinkTo(10);
    EXPECT_EQ(room, 90u);
  }
  EXPECT_EQ(room, 100u);
  Admission alone(&gate, 300);  // alone beyond the budget: no room at all
  EXPECT_EQ(room, 0u);
}

// A fake of the memory the system counts: what the test sets, plus what it
// is told the allocator keeps of freed memory until it is given back.
struct FakeInUse {
  std::atomic<std::uint64_t> used{0};
  std::atomic<std::uint64_t> retained{0};
  std::atomic<int> give_backs{0};
  MemoryInUseProbe Probe(std::uint64_t limit) {
    MemoryInUseProbe probe;
    probe.used = [this] { return used.load() + retained.load(); };
    probe.limit = limit;
    probe.give_back = [this] {
      retained = 0;
      ++give_backs;
    };
    return probe;
  }
};

// The model's budget is generous (1000); the system's limit of 100 is what
// holds. The program uses 10 when nothing is in flight.
TEST(AdmissionGate, BesideOthersARequestMustFitTheMemoryInUse) {
  struct Case {
    const char* what;
    std::uint64_t used_now;  // in use while the first request (30) is in flight
    std::uint64_t retained;  // kept by the allocator, given back on demand
    std::uint64_t second;    // the request beside it
    bool fits;
  } cases[] = {
      // The first has not taken its memory yet: 10 + its 30 of the model.
      {"model ahead of use", 12, 0, 60, true},
      {"model ahead of use, too much", 12, 0, 61, false},
      // It took more than its model: what is in use holds.
      {"use ahead of model", 70, 0, 30, true},
      {"use ahead of model, too much", 70, 0, 31, false},
      // What the allocator kept goes back before the request is refused.
      {"retained memory given back", 70, 25, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeInUse fake;
    fake.used = 10;
    AdmissionGate gate(1000, {}, {}, fake.Probe(100));
    ASSERT_TRUE(gate.TryAcquire(30));  // alone: goes ahead
    fake.used = c.used_now;
    fake.retained = c.retained;
    EXPECT_EQ(gate.TryAcquire(c.second), c.fits);
    EXPECT_EQ(gate.held_back(), c.fits ? 0u : 1u);
  }
}

TEST(AdmissionGate, ALoneRequestGoesAheadWhateverIsInUse) {
  FakeInUse fake;
  fake.used = 500;
  fake.retained = 50;
  AdmissionGate gate(100, {}, {}, fake.Probe(100));
  Admission alone(&gate, 80);
  EXPECT_EQ(alone.bytes(), 80u);
  // Alone, the allocator's spare memory is given back before it starts.
  EXPECT_EQ(fake.retained.load(), 0u);
  EXPECT_EQ(gate.held_back(), 0u);
}

TEST(AdmissionGate, TheCacheGivesWayToTheMemoryInUse) {
  std::uint64_t held = 0;
  std::uint64_t own = 10;  // the program's own, the cache apart
  int give_backs = 0;
  AdmissionGate gate(
      1000,
      Reclaimable{[&] { return held; }, [&](std::uint64_t keep) { held = std::min(held, keep); }},
      {}, MemoryInUseProbe{[&] { return own + held; }, 100, [&] { ++give_backs; }});
  ASSERT_TRUE(gate.TryAcquire(20));
  own = 30;
  // In use 30 and the cache's 50: 20 of the cache's blocks go for 40 to fit.
  held = 50;
  EXPECT_TRUE(gate.TryAcquire(40));
  EXPECT_EQ(held, 30u);
  EXPECT_GE(give_backs, 1);
  // Nothing is cut for a request that cannot fit even with the cache empty.
  EXPECT_FALSE(gate.TryAcquire(71));
  EXPECT_EQ(held, 30u);
}

// Held back by the memory in use, a request is let in once that falls,
// though nothing is released: it looks again by itself.
TEST(AdmissionGate, ARequestHeldBackByTheMemoryInUseGoesWhenItFalls) {
  FakeInUse fake;
  AdmissionGate gate(1000, {}, {}, fake.Probe(100));
  Admission first(&gate, 30);
  fake.used = 90;  // the first took far more than its model
  RequestOnItsOwnThread second(&gate, 30);
  while (gate.held_back() == 0) std::this_thread::yield();
  EXPECT_FALSE(second.admitted());
  EXPECT_EQ(gate.in_flight(), 30u);
  fake.used = 40;  // it freed most of it, still in flight
  second.Join();
  EXPECT_TRUE(second.admitted());
  EXPECT_EQ(gate.peak_in_flight(), 60u);
}

TEST(AdmissionGate, RequestsAreServedInOrder) {
  AdmissionGate gate(100);
  Admission held(&gate, 60);
  const auto wait_for_queue = [&](std::uint64_t n) {
    while (gate.waiting() < n) std::this_thread::yield();
  };
  std::vector<int> order;
  std::mutex order_mutex;
  // 90 and 20 cannot be in flight together, so the order they enter in is
  // the order they are served in.
  std::thread big([&] {
    Admission a(&gate, 90);  // waits for everything to go
    const std::lock_guard<std::mutex> lock(order_mutex);
    order.push_back(90);
  });
  wait_for_queue(1);
  // A small request behind the big one would fit now, but it waits its turn.
  EXPECT_FALSE(gate.TryAcquire(20));
  std::thread small([&] {
    Admission a(&gate, 20);
    const std::lock_guard<std::mutex> lock(order_mutex);
    order.push_back(20);
  });
  wait_for_queue(2);
  EXPECT_TRUE(order.empty());
  held = Admission();
  big.join();
  small.join();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], 90);
  EXPECT_EQ(gate.waiting(), 0u);
}

// Many threads, random sizes (some larger than the budget), requests and
// grows: the bytes in flight never pass the budget except for a lone
// request, and every thread finishes.
TEST(AdmissionGate, UnderLoadNeverPassesTheBudgetAndNeverStalls) {
  constexpr std::uint64_t kBudget = 1000;
  AdmissionGate gate(kBudget);
  std::atomic<std::uint64_t> held{0};
  std::atomic<bool> exceeded{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      std::uniform_int_distribution<std::uint64_t> size(1, 1300);
      for (int i = 0; i < 300; ++i) {
        const std::uint64_t bytes = size(random);
        Admission a(&gate, bytes);
        const std::uint64_t now = held.fetch_add(bytes) + bytes;
        if (now > kBudget && now != bytes) exceeded = true;
        std::uint64_t extra = 0;
        if (a.TryGrow(50)) {
          extra = 50;
          const std::uint64_t grown = held.fetch_add(50) + 50;
          if (grown > kBudget && grown != bytes + 50) exceeded = true;
        }
        std::this_thread::yield();
        held.fetch_sub(bytes + extra);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(exceeded.load());
  EXPECT_EQ(gate.in_flight(), 0u);
}

}  // namespace
}  // namespace cw
