/*
 * In-memory SocketOps for tests. Every operation reads its result from the one global g_fake and
 * counts calls there. socket_fake_push appends to an inbound buffer that fake_recv drains in
 * order. fake_send appends what it accepts to an outbound buffer that tests read and
 * socket_fake_clear_outbound empties. socket_fake_reset frees both buffers, zeroes every field and
 * then sets the defaults.
 */
#include "support/socket_fake.h"

#include <cstring>

#include "base/mem.h"
#include "platform/socket_ops.h"

static FakeSocket g_fake;

FakeSocket* socket_fake(void) { return &g_fake; }

// Frees before zeroing, so resetting between tests keeps no old buffer. Afterwards create returns
// 7 and send has no limit.
void socket_fake_reset(void) {
  mem_free(g_fake.inbound);
  mem_free(g_fake.outbound);
  memset(&g_fake, 0, sizeof g_fake);
  g_fake.create_result = 7;
  g_fake.send_limit = -1;
  g_fake.resolved_address = 0x0100007Fu;
}

// Grows by doubling from the current capacity, or from 4096 when empty. For example, needing 5000
// from 0 gives 8192.
static void grow(uint8_t** buffer, size_t* capacity, size_t needed) {
  if (needed <= *capacity) return;
  size_t size = *capacity ? *capacity : 4096;
  while (size < needed) size *= 2;
  *buffer = (uint8_t*)mem_realloc(*buffer, size);
  *capacity = size;
}

void socket_fake_push(const void* bytes, size_t length) {
  if (!bytes || length == 0) return;
  grow(&g_fake.inbound, &g_fake.inbound_capacity, g_fake.inbound_length + length);
  memcpy(g_fake.inbound + g_fake.inbound_length, bytes, length);
  g_fake.inbound_length += length;
}

void socket_fake_clear_outbound(void) { g_fake.outbound_length = 0; }

static int fake_startup(void) { return 0; }

static int fake_create(void) {
  // Only a non-negative create result counts as an open descriptor.
  if (g_fake.create_result >= 0) g_fake.open_descriptors++;
  return g_fake.create_result;
}

static int fake_resolve(const char* host, uint32_t* address) {
  (void)host;
  *address = g_fake.resolved_address;
  return g_fake.resolve_result;
}

static int fake_configure(int fd) {
  (void)fd;
  return g_fake.configure_result;
}

static int fake_connect(int fd, uint32_t address, uint16_t port) {
  (void)fd;
  (void)address;
  g_fake.connect_port = port;
  return g_fake.connect_result;
}

static int fake_check(int fd) {
  (void)fd;
  return g_fake.check_result;
}

static long fake_recv(int fd, void* buffer, size_t capacity) {
  (void)fd;
  g_fake.recvs++;
  if (g_fake.recv_error) return -1;
  size_t waiting = g_fake.inbound_length - g_fake.inbound_read;
  // With nothing waiting, recv answers -2 once end_of_stream is set and 0 before.
  if (waiting == 0) return g_fake.end_of_stream ? -2 : 0;
  size_t n = waiting < capacity ? waiting : capacity;
  // recv_chunk caps each read: with 10 bytes waiting, capacity 8 and chunk 3, recv returns 3.
  if (g_fake.recv_chunk > 0 && n > (size_t)g_fake.recv_chunk) n = (size_t)g_fake.recv_chunk;
  memcpy(buffer, g_fake.inbound + g_fake.inbound_read, n);
  g_fake.inbound_read += n;
  // Once all input is read, both offsets return to 0, so later pushes reuse the buffer from its
  // start.
  if (g_fake.inbound_read == g_fake.inbound_length) g_fake.inbound_read = g_fake.inbound_length = 0;
  return (long)n;
}

static long fake_send(int fd, const void* bytes, size_t length) {
  (void)fd;
  g_fake.sends++;
  if (g_fake.send_error) return -1;
  size_t n = length;
  // A negative send_limit means no cap. A limit of 0 makes every send return 0 without storing
  // anything.
  if (g_fake.send_limit >= 0 && n > (size_t)g_fake.send_limit) n = (size_t)g_fake.send_limit;
  if (n == 0) return 0;
  grow(&g_fake.outbound, &g_fake.outbound_capacity, g_fake.outbound_length + n);
  memcpy(g_fake.outbound + g_fake.outbound_length, bytes, n);
  g_fake.outbound_length += n;
  return (long)n;
}

static int fake_close(int fd) {
  (void)fd;
  g_fake.closes++;
  // Each close lowers the count whatever fd it is given.
  g_fake.open_descriptors--;
  return g_fake.close_result;
}

static int fake_cleanup(void) { return 0; }

// Functions are given in the order of SocketOps' fields.
static const SocketOps FAKE_OPS = {
    fake_startup, fake_create, fake_resolve, fake_configure, fake_connect,
    fake_check,   fake_recv,   fake_send,    fake_close,     fake_cleanup,
};

const SocketOps* socket_fake_ops(void) { return &FAKE_OPS; }
