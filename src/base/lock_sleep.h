#pragma once
// Sleeping on a 32-bit word until another thread changes it: the system's own wait on an
// address (a futex on Linux, WaitOnAddress on Windows).
//
// lock_sleep_while returns once the word may no longer hold `value`: at once when it already
// differs, after a wake, or spuriously; callers check the word again. A wake sent between
// the caller's last look at the word and its sleep is never lost.
#include <atomic>
#include <cstdint>

void lock_sleep_while(std::atomic<uint32_t>* word, uint32_t value);
void lock_sleep_wake_one(std::atomic<uint32_t>* word);
