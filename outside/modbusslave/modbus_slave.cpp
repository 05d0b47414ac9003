// A Modbus TCP slave on 127.0.0.1 (a port of the system's choosing), with
// 1000 coils, discrete inputs, holding and input registers. It prints
// "modbus slave: 127.0.0.1:<port>" once it listens, then serves one
// connection after another until its standard input ends.
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main() {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
  modbus_mapping_t* map = modbus_mapping_new(1000, 1000, 1000, 1000);
  if (ctx == nullptr || map == nullptr) return 1;
  int listener = modbus_tcp_listen(ctx, 1);
  if (listener < 0) return 1;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::printf("modbus slave: 127.0.0.1:%u\n", static_cast<unsigned>(ntohs(a.sin_port)));
  std::fflush(stdout);
  int client = -1;
  std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {client >= 0 ? client : listener, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      char c[64];
      if (::read(STDIN_FILENO, c, sizeof c) <= 0) break;  // the caller is done
    }
    if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    if (client < 0) {
      int s = listener;
      client = modbus_tcp_accept(ctx, &s);
      continue;
    }
    const int rc = modbus_receive(ctx, query);
    if (rc > 0) {
      modbus_reply(ctx, query, rc, map);
    } else if (rc < 0) {
      ::close(client);  // the master is gone; wait for the next one
      client = -1;
    }
  }
  if (client >= 0) ::close(client);
  ::close(listener);
  modbus_mapping_free(map);
  modbus_free(ctx);
  return 0;
}
