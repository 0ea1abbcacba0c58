// Windows Sockets behind the same table as the POSIX sockets: the same results for the same
// events, so the transport above cannot tell them apart. Windows reports through
// WSAGetLastError, never errno, and a reset peer raises no signal there.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>

#include "platform/socket_ops.h"
#include "platform/socket_resolve.h"

// 1 once WSAStartup succeeded and until WSACleanup.
static std::atomic<int> g_started;

static int win32_startup(void) {
  if (g_started.load()) return 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  // Another thread may have started them meanwhile: the surplus start is given back.
  if (g_started.exchange(1)) WSACleanup();
  return 0;
}

static int win32_cleanup(void) {
  if (!g_started.exchange(0)) return 0;
  return WSACleanup() == 0 ? 0 : -1;
}

static int win32_create(void) {
  if (win32_startup() != 0) return -1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Handles fit 32 bits on every Windows (they index the process's handle table).
  if (s == INVALID_SOCKET) return -1;
  SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
  return (int)s;
}

static int win32_resolve(const char* host, uint32_t* address) {
  if (win32_startup() != 0) return -1;
  return socket_resolve_ipv4(host, address);
}

static int win32_configure(int fd) {
  u_long on = 1;
  if (ioctlsocket((SOCKET)fd, FIONBIO, &on) != 0) return -1;
  BOOL one = TRUE;
  if (setsockopt((SOCKET)fd, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one) != 0) return -1;
  return 0;
}

static int win32_in_progress(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEALREADY || error == WSAEINTR;
}

static int win32_connect(int fd, uint32_t address, uint16_t port) {
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address;
  if (connect((SOCKET)fd, (const struct sockaddr*)&to, sizeof to) == 0) return 0;
  return win32_in_progress(WSAGetLastError()) ? 1 : -1;
}

// Windows reports a refused connection in the exception set, not as writable.
static int win32_check(int fd) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET((SOCKET)fd, &writable);
  FD_SET((SOCKET)fd, &failed);
  struct timeval now = {0, 0};
  int n = select(0, nullptr, &writable, &failed, &now);
  if (n == 0) return 1;
  if (n < 0) return WSAGetLastError() == WSAEINTR ? 1 : -1;
  if (FD_ISSET((SOCKET)fd, &failed)) return -1;
  int error = 0;
  int size = sizeof error;
  if (getsockopt((SOCKET)fd, SOL_SOCKET, SO_ERROR, (char*)&error, &size) != 0 || error != 0) return -1;
  return FD_ISSET((SOCKET)fd, &writable) ? 0 : 1;
}

// Windows Sockets move at most INT_MAX bytes per call.
static int win32_clamp(size_t n) { return n > 0x7fffffff ? 0x7fffffff : (int)n; }

static long win32_recv(int fd, void* buffer, size_t capacity) {
  int n = recv((SOCKET)fd, (char*)buffer, win32_clamp(capacity), 0);
  if (n > 0) return n;
  if (n == 0) return -2;
  int error = WSAGetLastError();
  return (error == WSAEWOULDBLOCK || error == WSAEINTR) ? 0 : -1;
}

static long win32_send(int fd, const void* bytes, size_t length) {
  int n = send((SOCKET)fd, (const char*)bytes, win32_clamp(length), 0);
  if (n >= 0) return n;
  int error = WSAGetLastError();
  return (error == WSAEWOULDBLOCK || error == WSAEINTR) ? 0 : -1;
}

static int win32_close(int fd) {
  int result = 0;
  if (shutdown((SOCKET)fd, SD_SEND) != 0) result = -1;
  if (closesocket((SOCKET)fd) != 0) result = -1;
  return result;
}

static const SocketOps WIN32_OPS = {
    win32_startup, win32_create, win32_resolve, win32_configure, win32_connect,
    win32_check,   win32_recv,   win32_send,    win32_close,     win32_cleanup,
};

const SocketOps* socket_system_ops(void) { return &WIN32_OPS; }
