// kplpredicted serve through a real HTTP client: the answers of a table of
// requests, good and bad; the calculation equal to calculate --json, from
// many connections at once and after an import into the store; a store that
// cannot be read; SIGTERM ends it with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

// Starts the server as a child process on a loopback port that the system picks, reads the port
// from the server's first line of output, and drives the server with an HTTP client. One table of
// requests checks each status code and the JSON error's text and field. Other tests compare
// answers with the calculate, report and batch subcommands run on the same settings. They also
// send requests from eight threads at once, import a renamed set into a store while the server
// runs, and point the server at stores it cannot open. Each Server is stopped with SIGTERM at the
// latest when it goes out of scope.
extern char** environ;

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using nlohmann::json;

std::string Example(const char* name) { return std::string(KPL_SOURCE_DIR) + "/data/examples/" + name; }

// Reads in binary mode, so the bodies are compared byte for byte.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server as a child process on a free loopback port.
class Server {
 public:
  // Port 0 lets the system choose a free port. The constructor blocks while reading the server's
  // first output line, one byte at a time, up to a newline or end of file. If the pipe, the spawn
  // or that line fails, Port() stays -1, which the tests assert against.
  explicit Server(const std::string& settings, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {KPL_CLI, "serve", "--listen", "127.0.0.1:0", "--settings", settings};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive until after posix_spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child closes the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, KPL_CLI, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file if the child exits before
    // printing a newline.
    close(out[1]);
    // "listening on http://127.0.0.1:PORT"
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (colon != std::string::npos && line.rfind("listening on", 0) == 0) port_ = std::stoi(line.substr(colon + 1));
  }
  // Stops a server that the test did not stop, so the child does not outlive the test.
  ~Server() {
    if (pid_ > 0 && !stopped_) Stop();
  }
  [[nodiscard]] int Port() const { return port_; }
  // SIGTERM; the exit status.
  int Stop() {
    stopped_ = true;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  bool stopped_ = false;
};

class ServeCommand : public ::testing::Test {
 protected:
  kpl::testing::TempDir dir;
  // Members are initialized in declaration order, so dir exists before this path inside it is
  // built.
  std::string settings = dir.File("settings.db");
};

TEST_F(ServeCommand, AnswersEachRequestWithItsStatusAndFields) {
  Server server(settings);
  ASSERT_GT(server.Port(), 0);
  httplib::Client client("127.0.0.1", server.Port());
  const std::string visit = ReadFile(Example("adult-male.json"));
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* field;    // the error's field, "" for none, nullptr for a success
    const char* excerpt;  // in the error text
  };
  const Case cases[] = {
      {"GET", "/v1/health", "", 200, nullptr, ""},
      {"GET", "/v1/sets", "", 200, nullptr, ""},
      {"POST", "/v1/calculate", visit, 200, nullptr, ""},
      {"POST", "/v1/calculate", "{\"age\": 45", 400, "age", "not valid JSON"},
      {"POST", "/v1/calculate", R"({"age": -3, "height": 175, "weight": 80, "patient": {"sex": 1}})", 400, "age",
       "must lie between"},
      {"POST", "/v1/calculate", R"({"age": 45, "height": 175, "weight": 80, "predSetName": "Nope", "patient": {"sex": 1}})",
       404, "predSetName", "Unknown Predicted Set: Nope."},
      {"POST", "/v1/calculate?type=sideways", visit, 400, "type", "\"pf\", \"gx\" or \"both\""},
      {"POST", "/v1/calculate", std::string((1 << 20) + 1, ' '), 413, "", "larger than 1 MiB"},
      {"GET", "/v1/calculate", "", 404, "", "no GET /v1/calculate here"},
      {"POST", "/v1/report?format=doc", visit, 400, "format", "\"pdf\", \"svg\" or \"html\""},
      {"POST", "/v1/report", R"({"age": 45, "height": 175, "weight": 80, "predSetName": "Nope", "patient": {"sex": 1}})",
       404, "predSetName", "Unknown Predicted Set: Nope."},
      {"POST", "/v1/batch?format=xml", "", 400, "format", "\"csv\" or \"jsonl\""},
      {"POST", "/v1/batch", "", 400, "", "no body"},
      {"POST", "/v1/batch", "id,sex\n1,1\n" + std::string(65 << 10, 'x') + "\n", 413, "", "line 3 is longer than 64 KiB"},
      {"GET", "/../etc/passwd", "", 404, "", "here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Every case that is not a GET is sent as a POST with a JSON content type, including the batch
    // bodies.
    const auto res = std::string(c.method) == "GET" ? client.Get(c.path) : client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
    // the object check and prints the body.
    const json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    // A null field marks a success case; only the absence of an "error" key is checked.
    if (c.field == nullptr) {
      EXPECT_FALSE(body.contains("error")) << res->body;
      continue;
    }
    EXPECT_NE(body["error"].get<std::string>().find(c.excerpt), std::string::npos) << res->body;
    // An empty field string requires the error's field to be JSON null.
    EXPECT_EQ(body["field"], *c.field ? json(c.field) : json()) << res->body;
  }
  // SIGTERM must end the server with status 0.
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServeCommand, CalculatesWhatTheCommandLineCalculates) {
  Server server(settings);
  ASSERT_GT(server.Port(), 0);
  httplib::Client client("127.0.0.1", server.Port());
  for (const char* name : {"adult-male.json", "child.json", "dlco-pleth.json", "bronchodilator.json"}) {
    SCOPED_TRACE(name);
    const auto cli = RunProgram(ShellQuote(KPL_CLI) + " calculate " + ShellQuote(Example(name)) + " --json --settings " +
                                ShellQuote(settings));
    const auto res = client.Post("/v1/calculate", ReadFile(Example(name)), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Parsed JSON is compared, so key order and whitespace do not matter.
    EXPECT_EQ(json::parse(res->body), json::parse(cli.out));
  }
  // The sets; those whose values depend on the race.
  const auto sets = client.Get("/v1/sets");
  ASSERT_TRUE(sets);
  const json listed = json::parse(sets->body);
  EXPECT_NE(std::find(listed["pf"].begin(), listed["pf"].end(), "GLI 2012"), listed["pf"].end());
  EXPECT_EQ(listed["race"], json({"Default", "GLI 2012"})) << sets->body;

  // The report: the picture report writes, byte for byte; a PDF.
  const std::string svg = dir.File("report.svg");
  RunProgram(ShellQuote(KPL_CLI) + " report " + ShellQuote(Example("adult-male.json")) + " -o " + ShellQuote(svg) +
             " --settings " + ShellQuote(settings));
  const auto picture = client.Post("/v1/report?format=svg", ReadFile(Example("adult-male.json")), "application/json");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, ReadFile(svg));
  const auto pdf = client.Post("/v1/report", ReadFile(Example("adult-male.json")), "application/json");
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  // Without a format, the report answer is a PDF, recognized by its "%PDF-" start.
  EXPECT_EQ(pdf->body.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");

  // A cohort: the rows of batch, byte for byte; a header batch refuses is refused.
  const auto cli = RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(Example("cohort.csv")) + " --settings " +
                              ShellQuote(settings));
  const auto rows = client.Post("/v1/batch", ReadFile(Example("cohort.csv")), "text/csv");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->status, 200);
  EXPECT_EQ(rows->body, cli.out);
  // The record count header must report the 40 records of the cohort example.
  EXPECT_EQ(rows->get_header_value("X-KPL-Records"), "40");
  const auto refused = client.Post("/v1/batch", "name,height\nx,170\n", "text/csv");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("nothing was computed"), std::string::npos) << refused->body;
}

// Eight connections at once, each answer the command line's; an import into
// the store is seen by the next request.
TEST_F(ServeCommand, AnswersConnectionsAtOnceAndSeesAnImport) {
  const std::string store = dir.File("store.db");
  const std::string inStore = " --store " + ShellQuote(store);
  const std::string cliStore = " --settings " + ShellQuote(settings) + inStore;
  // The store is created through the command line before the server opens it.
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store init" + inStore).status, 0);
  // Eight jobs match the eight client threads below.
  Server server(settings, {"--store", store, "--jobs", "8"});
  ASSERT_GT(server.Port(), 0);

  const char* names[] = {"adult-male.json", "child.json", "dlco-pleth.json", "bronchodilator.json"};
  std::vector<json> expected;
  for (const char* name : names) {
    // The expected answers are computed with the same settings and store that the server uses.
    expected.push_back(json::parse(
        RunProgram(ShellQuote(KPL_CLI) + " calculate " + ShellQuote(Example(name)) + " --json" + cliStore).out));
  }
  // Each thread counts its failures in its own slot, so no lock is needed. The counts are read
  // only after every thread has joined.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> connections;
  for (int c = 0; c < 8; ++c) {
    connections.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      for (int i = 0; i < 24; ++i) {
        // For example, thread 2 at request 3 posts names[(2+3)%4], which is names[1]. The threads
        // start at different visits, so every visit is requested concurrently.
        const std::size_t k = static_cast<std::size_t>(c + i) % 4;
        const auto res = client.Post("/v1/calculate", ReadFile(Example(names[k])), "application/json");
        // A failed request, a status other than 200, and a body that differs from the expected
        // answer each count as one wrong answer.
        if (!res || res->status != 200 || json::parse(res->body, nullptr, false) != expected[k]) ++wrong[c];
      }
    });
  }
  for (auto& t : connections) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));

  // A copy of "GLI 2012" under a new name: unknown until it is imported, then the same values.
  httplib::Client client("127.0.0.1", server.Port());
  json visit = json::parse(ReadFile(Example("adult-male.json")));
  visit["predSetName"] = "GLI 2012";
  const auto before = client.Post("/v1/calculate", visit.dump(), "application/json");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->status, 200);
  visit["predSetName"] = "GLI 2012 renamed";
  const auto unknown = client.Post("/v1/calculate", visit.dump(), "application/json");
  ASSERT_TRUE(unknown);
  // The renamed set is not yet in the store.
  EXPECT_EQ(unknown->status, 404);

  const std::string file = dir.File("gli.json");
  // The set is exported, renamed inside its JSON and imported again through the command line while
  // the server keeps running.
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store export \"GLI 2012\" -o " + ShellQuote(file) + inStore).status, 0);
  json set = json::parse(ReadFile(file));
  set["predSet"]["name"] = "GLI 2012 renamed";
  // The temporary stream is flushed and closed at the end of this statement, before the import
  // reads the file.
  std::ofstream(file) << set.dump();
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store import " + ShellQuote(file) + inStore).status, 0);

  const auto after = client.Post("/v1/calculate", visit.dump(), "application/json");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->status, 200) << after->body;
  json renamed = json::parse(after->body);
  // Restoring the name makes the answers comparable; every other value must equal the original
  // set's.
  renamed["predSetName"] = "GLI 2012";
  EXPECT_EQ(renamed, json::parse(before->body));
}

TEST_F(ServeCommand, AStoreThatCannotBeReadIs503) {
  // The store's folder does not exist. The server must still start, and it must answer both health
  // and calculate with 503.
  Server server(settings, {"--store", dir.File("missing/none.db")});
  ASSERT_GT(server.Port(), 0);
  httplib::Client client("127.0.0.1", server.Port());
  const auto health = client.Get("/v1/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  const auto calc = client.Post("/v1/calculate", ReadFile(Example("adult-male.json")), "application/json");
  ASSERT_TRUE(calc);
  EXPECT_EQ(calc->status, 503);
  EXPECT_NE(calc->body.find("\"error\""), std::string::npos);

  // A server store's password is not told to the clients.
  Server server2(settings, {"--store", "host=" + dir.File("no-server") + " dbname=lab password=hunter2"});
  ASSERT_GT(server2.Port(), 0);
  httplib::Client client2("127.0.0.1", server2.Port());
  // Both requests are made before the loop checks their results.
  for (const auto& res : {client2.Get("/v1/health"),
                          client2.Post("/v1/calculate", ReadFile(Example("adult-male.json")), "application/json")}) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_NE(res->body.find("dbname=lab"), std::string::npos) << res->body;
    EXPECT_EQ(res->body.find("hunter2"), std::string::npos) << res->body;
  }
}

}  // namespace
