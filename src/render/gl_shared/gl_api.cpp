/*
 * Builds two tables of GL entry points from the GL_API_FUNCTIONS list: one whose entries call the
 * driver directly, and one whose entries bump a per-function counter and then forward to the
 * driver table. The global g_gl holds a copy of whichever table is active and starts as the driver
 * one. Counts can be read for one function, summed over all, or summed over only the functions the
 * list marks as state functions. Names come from the same list with a "gl" prefix.
 */
#include "render/gl_shared/gl_api.h"

namespace {

// Indexed by GL_FN_ value and incremented only by the counting entries, so it stays still while
// the driver table is active.
uint64_t g_counts[GL_FN_COUNT];

#ifdef _WIN32
// opengl32 exports its functions with the stdcall convention, which the table's plain
// pointers cannot hold: each goes through a plain function of its own.
#define GL_API_THUNK(ret, name, params, args, state) \
  ret driver_##name params { return gl##name args; }
GL_API_FUNCTIONS(GL_API_THUNK)
#undef GL_API_THUNK
#define GL_API_DRIVER(ret, name, params, args, state) driver_##name,
#else
#define GL_API_DRIVER(ret, name, params, args, state) gl##name,
#endif
const GlApi DRIVER = {GL_API_FUNCTIONS(GL_API_DRIVER)};
#undef GL_API_DRIVER

#define GL_API_COUNTING(ret, name, params, args, state) \
  ret counting_##name params {                          \
    g_counts[GL_FN_##name]++;                           \
    return DRIVER.name args;                            \
  }
GL_API_FUNCTIONS(GL_API_COUNTING)
#undef GL_API_COUNTING

const GlApi COUNTING = {
#define GL_API_COUNTING_ENTRY(ret, name, params, args, state) counting_##name,
    GL_API_FUNCTIONS(GL_API_COUNTING_ENTRY)
#undef GL_API_COUNTING_ENTRY
};

const int STATE_FUNCTION[GL_FN_COUNT] = {
#define GL_API_STATE(ret, name, params, args, state) state,
    GL_API_FUNCTIONS(GL_API_STATE)
#undef GL_API_STATE
};

const char* const NAMES[GL_FN_COUNT] = {
#define GL_API_NAME(ret, name, params, args, state) "gl" #name,
    GL_API_FUNCTIONS(GL_API_NAME)
#undef GL_API_NAME
};

}  // namespace

GlApi g_gl = DRIVER;

void gl_api_use_driver(void) { g_gl = DRIVER; }

void gl_api_use_counting(void) {
  g_gl = COUNTING;
  // Zeroed after the switch so the counts cover only calls made through the counting table from
  // now on.
  gl_api_reset_counts();
}

void gl_api_reset_counts(void) {
  for (uint64_t& c : g_counts) c = 0;
}

uint64_t gl_api_count(GlFunction function) {
  // An index outside the list reads as zero calls rather than touching memory past the array.
  return function >= 0 && function < GL_FN_COUNT ? g_counts[function] : 0;
}

uint64_t gl_api_total(void) {
  uint64_t total = 0;
  for (uint64_t c : g_counts) total += c;
  return total;
}

// Adds only the counters whose list entry gave a nonzero state flag.
uint64_t gl_api_state_calls(void) {
  uint64_t total = 0;
  for (int i = 0; i < GL_FN_COUNT; i++)
    if (STATE_FUNCTION[i]) total += g_counts[i];
  return total;
}

const char* gl_api_name(GlFunction function) {
  // Out-of-range functions get an empty name instead of a null pointer.
  return function >= 0 && function < GL_FN_COUNT ? NAMES[function] : "";
}
