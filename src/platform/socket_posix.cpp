/*
 * Fills the SocketOps table with POSIX calls and turns each call's errno into the table's small
 * result codes, so the layer above never reads errno. The functions keep no state of their own;
 * startup's only effect is the process-wide SIGPIPE setting, and cleanup has nothing to undo. Name
 * lookup goes to the shared IPv4 resolver. socket_system_ops hands out one static constant table.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/socket_ops.h"
#include "platform/socket_resolve.h"

static int posix_startup(void) {
  // A send to a peer that reset the connection must come back as an error, not end the
  // process; MSG_NOSIGNAL covers our sends, this covers anything else that writes a socket.
  return signal(SIGPIPE, SIG_IGN) == SIG_ERR ? -1 : 0;
}

static int posix_create(void) {
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return fd < 0 ? -1 : fd;
}

static int posix_resolve(const char* host, uint32_t* address) { return socket_resolve_ipv4(host, address); }

static int posix_configure(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  // The current flags are read first so that adding O_NONBLOCK keeps the others; a failure of
  // either fcntl gives -1.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  int one = 1;
  // Small writes go out at once instead of waiting to be merged with later ones.
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return -1;
  return 0;
}

static int posix_connect(int fd, uint32_t address, uint16_t port) {
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (connect(fd, (const struct sockaddr*)&to, sizeof to) == 0) return 0;
  // On a non-blocking socket EINPROGRESS means the handshake is under way; check() later tells how
  // it ended. EINTR is counted as still in progress too.
  if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return 1;
  return -1;
}

static int posix_check(int fd) {
  struct pollfd p;
  p.fd = fd;
  p.events = POLLOUT;
  p.revents = 0;
  // A zero timeout returns at once; no ready descriptor means the handshake has not finished, so
  // 1.
  int n = poll(&p, 1, 0);
  if (n == 0) return 1;
  if (n < 0) return errno == EINTR ? 1 : -1;
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR is read before looking at revents, so a refused connection that poll reports as
  // writable still comes back as -1.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -1;
  if (p.revents & (POLLERR | POLLNVAL)) return -1;
  return (p.revents & POLLOUT) ? 0 : 1;
}

static long posix_recv(int fd, void* buffer, size_t capacity) {
  ssize_t n = recv(fd, buffer, capacity, 0);
  if (n > 0) return (long)n;
  // A zero-byte read on a stream is the peer's orderly shutdown, kept apart from 0, which means
  // would block.
  if (n == 0) return -2;
  if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return 0;
  return -1;
}

static long posix_send(int fd, const void* bytes, size_t length) {
  // MSG_NOSIGNAL makes a send to a reset peer fail with an error (-1 here) instead of raising
  // SIGPIPE.
  ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
  if (n >= 0) return (long)n;
  if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) return 0;
  return -1;
}

static int posix_close(int fd) {
  int result = 0;
  // The peer may already be gone; a failed shutdown of a dead connection is still reported.
  if (shutdown(fd, SHUT_WR) != 0) result = -1;
  // close runs even when shutdown failed, so the descriptor is always released; either failure
  // makes the result -1.
  if (close(fd) != 0) result = -1;
  return result;
}

static int posix_cleanup(void) { return 0; }

// The initialiser is positional: its order must match the member order of SocketOps.
static const SocketOps POSIX_OPS = {
    posix_startup, posix_create, posix_resolve, posix_configure, posix_connect,
    posix_check,   posix_recv,   posix_send,    posix_close,     posix_cleanup,
};

const SocketOps* socket_system_ops(void) { return &POSIX_OPS; }
