/*
 * Turns a host string into an IPv4 address in network byte order. inet_pton takes a dotted address
 * with no lookup; anything else goes to getaddrinfo limited to IPv4 stream results, whose first
 * IPv4 entry wins. Returns 0 or -1.
 */
#include "platform/socket_resolve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

int socket_resolve_ipv4(const char* host, uint32_t* address) {
  struct in_addr dotted;
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    *address = dotted.s_addr;
    return 0;
  }
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return -1;
  int result = -1;
  for (struct addrinfo* a = found; a; a = a->ai_next) {
    // The length check makes the fixed-size memcpy below stay within the entry's address.
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(struct sockaddr_in)) {
      struct sockaddr_in in;
      memcpy(&in, a->ai_addr, sizeof in);
      *address = in.sin_addr.s_addr;
      result = 0;
      break;
    }
  }
  // The list is freed whether or not an IPv4 entry was found.
  freeaddrinfo(found);
  return result;
}
