// The standard library's atomic wait is a futex here, which compares the word and sleeps in
// one step in the kernel.
#include "base/lock_sleep.h"

void lock_sleep_while(std::atomic<uint32_t>* word, uint32_t value) {
  word->wait(value, std::memory_order_relaxed);
}

void lock_sleep_wake_one(std::atomic<uint32_t>* word) { word->notify_one(); }
