// The standard library's atomic wait in this toolchain has no system wait under it: it looks
// at the word, then sleeps on a condition variable that a notify signals without taking its
// mutex, so a wake landing between the look and the sleep is lost and the waiter sleeps for
// good. WaitOnAddress compares and sleeps in one step, as a futex does.
#include <windows.h>

#include "base/lock_sleep.h"

void lock_sleep_while(std::atomic<uint32_t>* word, uint32_t value) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  WaitOnAddress((volatile void*)word, &value, sizeof value, INFINITE);
}

void lock_sleep_wake_one(std::atomic<uint32_t>* word) { WakeByAddressSingle((void*)word); }
