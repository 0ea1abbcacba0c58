// The sleep under contended locks, on both systems (the lock tests proper fork, so they stay
// on Linux). A lost wake shows as a hang, which ctest's time limit turns into a failure.
#include "base/lock_sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/thread.h"

// Two threads hand a token back and forth through one word: each waits for its own value
// and sleeps on the other's. Every round needs the wake that the other side sent, often just
// between this side's look at the word and its sleep.
TEST(LockSleep, PingPongNeverLosesAWake) {
  std::atomic<uint32_t> word{0};
  const uint32_t rounds = 20000;
  std::thread other([&] {
    for (uint32_t i = 0; i < rounds; i++) {
      uint32_t v;
      while ((v = word.load(std::memory_order_acquire)) != 1) lock_sleep_while(&word, v);
      word.store(0, std::memory_order_release);
      lock_sleep_wake_one(&word);
    }
  });
  for (uint32_t i = 0; i < rounds; i++) {
    word.store(1, std::memory_order_release);
    lock_sleep_wake_one(&word);
    uint32_t v;
    while ((v = word.load(std::memory_order_acquire)) != 0) lock_sleep_while(&word, v);
  }
  other.join();
  EXPECT_EQ(word.load(), 0u);
}

TEST(LockSleep, ContendedLockCountsEveryEnter) {
  Lock* lock = lock_create();
  ASSERT_NE(lock, nullptr);
  long total = 0;
  const int per_thread = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < per_thread; i++) {
        lock_enter(lock);
        total++;
        lock_leave(lock);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(total, 4L * per_thread);
  lock_destroy(lock);
}
