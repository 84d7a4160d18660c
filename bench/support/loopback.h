#pragma once
// The address the benchmarks' servers and clients meet at: 127.0.0.1 and a port.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

[[nodiscard]] inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
