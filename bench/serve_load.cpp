// A load test of kplpredicted serve on loopback: N connections send `total`
// calculate requests of the example visits, every answer compared with
// calculate --json of the same visit; prints requests/s and the p50 and p99
// latencies. Bounded by its count, and by a minute of wall time.
//
//   serve_load [connections] [total]    (the server started and stopped here)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 8;
  const int total = argc > 2 ? std::atoi(argv[2]) : 20000;
  const std::string cli = KPL_CLI;
  const std::string examples = std::string(KPL_SOURCE_DIR) + "/data/examples/";
  const char* names[] = {"adult-male.json", "adult-female-gli.json", "child.json", "obese-adult.json",
                         "dlco-pleth.json", "bronchodilator.json"};
  std::vector<std::string> bodies;
  std::vector<nlohmann::json> expected;
  for (const char* name : names) {
    bodies.push_back(ReadFile(examples + name));
    expected.push_back(nlohmann::json::parse(Output(cli + " calculate '" + examples + name + "' --json")));
  }

  // The server on a free port; its first line names it.
  std::FILE* server = popen((cli + " serve --listen 127.0.0.1:0 --jobs " + std::to_string(connections) +
                             " & echo $!; wait").c_str(), "r");
  char line[256] = {};
  int pid = 0;
  int port = 0;
  if (std::fgets(line, sizeof line, server)) pid = std::atoi(line);
  if (std::fgets(line, sizeof line, server)) {
    const char* colon = std::strrchr(line, ':');
    port = colon ? std::atoi(colon + 1) : 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "serve_load: the server did not start\n");
    return 1;
  }

  std::atomic<int> next = 0;
  std::atomic<int> wrong = 0;
  std::atomic<int> failed = 0;
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::minutes(1);
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < connections; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (int i; (i = next++) < total && std::chrono::steady_clock::now() < deadline;) {
          const std::size_t k = static_cast<std::size_t>(i) % bodies.size();
          const auto t0 = std::chrono::steady_clock::now();
          const auto res = client.Post("/v1/calculate", bodies[k], "application/json");
          latencies[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          if (!res || res->status != 200) {
            ++failed;
          } else if (nlohmann::json::parse(res->body) != expected[k]) {
            ++wrong;
          }
        }
      });
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all.empty() ? 0.0 : all[static_cast<std::size_t>(q * (all.size() - 1))]; };
  std::printf("%zu requests over %d connections in %.2f s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms; "
              "%d not answered 200, %d answers unlike calculate --json\n",
              all.size(), connections, seconds, all.size() / seconds, at(0.5), at(0.99), failed.load(), wrong.load());
  std::system(("kill -TERM " + std::to_string(pid)).c_str());
  pclose(server);
  return failed == 0 && wrong == 0 && static_cast<int>(all.size()) == total ? 0 : 1;
}
