// kplpredicted serve [--listen HOST:PORT]: the calculations over HTTP.
//
//   GET  /            the calculator page (index.html, app.js, style.css of the
//                     data folder's www/, read once at the start)
//   GET  /v1/health     {"status": "ok", ...}, 503 when the store cannot be read
//   GET  /v1/sets       {"pf": [...], "gx": [...]}
//   POST /v1/calculate  a visit as calculate reads it; the result of calculate --json
//   POST /v1/report     a visit; its one-page report (?format=pdf, svg or html)
//   POST /v1/batch      visits as batch reads them (CSV, or JSON Lines with
//                       ?format=jsonl); batch's rows, in input order
//
// Errors are {"error": ..., "field": ...}: 400 bad input, 404 an unknown set
// or path, 413 a body over 1 MiB (a batch's: 64 MiB), 503 the store
// unavailable. Loopback unless
// told otherwise; SIGTERM or SIGINT stops it after the running requests.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRun.h"
#include "KPLJobs/VisitCalculation.h"
#include "KPLJobs/VisitReport.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLReport/ReportDocument.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxBatchBody = std::size_t{64} << 20;
constexpr const char* kJson = "application/json";
constexpr const char* kVisitName = "request";

struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  std::string store;
  std::string settings;
  unsigned jobs = 0;
};

void Reply(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), kJson);
}

void Refuse(httplib::Response& res, int status, const std::string& error, const std::string& field = {}) {
  Reply(res, status,
        {{"error", error}, {"field", field.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(field)}});
}

// The field a reader's message names: "request: age: must lie ..." gives "age".
std::string FieldOf(const std::vector<std::string>& messages) {
  const std::string prefix = std::string(kVisitName) + ": ";
  for (const auto& m : messages) {
    if (m.rfind(prefix, 0) != 0) continue;
    const std::size_t colon = m.find(':', prefix.size());
    if (colon != std::string::npos) return m.substr(prefix.size(), colon - prefix.size());
  }
  return {};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

class Service {
 public:
  Service(std::string storePath, const KPLRegistry& settings) : storePath_(std::move(storePath)), settings_(settings) {}

  void Health(httplib::Response& res) {
    KPLSqliteStore store;
    std::vector<std::string> sets;
    if (!store.Open(storePath_) || store.LoadSetNames(&sets, false) != KPLDataStore::DS_LOAD_OK) {
      return Refuse(res, 503, "the store " + storePath_ + " cannot be read: " + store.Error());
    }
    Reply(res, 200, {{"status", "ok"}, {"version", kKplProductVersion}, {"sets", sets.size()}});
  }

  void Sets(httplib::Response& res) {
    KPLSqliteStore store;
    std::vector<std::string> pf, gx;
    if (!store.Open(storePath_) || store.LoadSetNames(&pf, false) != KPLDataStore::DS_LOAD_OK ||
        store.LoadSetNames(&gx, true) != KPLDataStore::DS_LOAD_OK) {
      return Refuse(res, 503, "the store " + storePath_ + " cannot be read: " + store.Error());
    }
    Reply(res, 200, {{"pf", pf}, {"gx", gx}});
  }

  void Calculate(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxBody) return Refuse(res, 413, "the request body is larger than 1 MiB");
    std::vector<std::string> messages;
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    kpljobs::VisitFailure failure = kpljobs::VisitFailure::kNone;
    std::optional<kpljobs::VisitResult> result;
    const std::string type = req.has_param("type") ? req.get_param_value("type") : "";
    if (!type.empty() && type != "pf" && type != "gx" && type != "both") {
      return Refuse(res, 400, "type: \"pf\", \"gx\" or \"both\"", "type");
    }
    WithVisit(req.body, "nothing was calculated", messages, failure, [&](kpljobs::LoadedVisit& loaded) {
      result = kpljobs::CalculateVisit(loaded, kVisitName, type, false, say, &failure);
    });
    if (result) return Reply(res, 200, kpljobs::ResultJson(*result));
    RefuseVisit(res, failure, messages);
  }

  // The answer to a visit that was not calculated, by what kept it.
  static void RefuseVisit(httplib::Response& res, kpljobs::VisitFailure failure,
                          const std::vector<std::string>& messages) {
    switch (failure) {
      case kpljobs::VisitFailure::kInvalid:
        return Refuse(res, 400, Joined(messages), FieldOf(messages));
      case kpljobs::VisitFailure::kUnknownSet: {
        const bool gx = !messages.empty() && messages.front().find("GX") != std::string::npos;
        return Refuse(res, 404, Joined(messages), gx ? "gxPredSetName" : "predSetName");
      }
      case kpljobs::VisitFailure::kStore:
        return Refuse(res, 503, Joined(messages));
      default:
        return Refuse(res, 500, Joined(messages));
    }
  }

  void Report(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxBody) return Refuse(res, 413, "the request body is larger than 1 MiB");
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "pdf";
    const auto kind = kplreport::ReportDocument::FormatOf("report." + format);
    if (!kind) return Refuse(res, 400, "format: \"pdf\", \"svg\" or \"html\"", "format");
    std::vector<std::string> messages;
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    kpljobs::VisitFailure failure = kpljobs::VisitFailure::kNone;
    std::string bytes;
    WithVisit(req.body, "nothing was written", messages, failure, [&](kpljobs::LoadedVisit& loaded) {
      bool incomplete = false;
      if (auto content = kpljobs::ComputeVisitReport(loaded, kVisitName, "nothing was written", say, incomplete,
                                                     &failure)) {
        bytes = kplreport::ReportDocument(std::move(*content)).Render(*kind);
      }
    });
    if (!bytes.empty()) {
      res.status = 200;
      const char* type = format == "pdf" ? "application/pdf" : format == "svg" ? "image/svg+xml" : "text/html";
      return res.set_content(std::move(bytes), type);
    }
    RefuseVisit(res, failure, messages);
  }

  void Batch(const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxBatchBody) return Refuse(res, 413, "the request body is larger than 64 MiB");
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "csv";
    if (format != "csv" && format != "jsonl") return Refuse(res, 400, "format: \"csv\" or \"jsonl\"", "format");
    kpljobs::BatchRequest request;
    request.format = format == "jsonl" ? kpljobs::BatchFormat::kJsonLines : kpljobs::BatchFormat::kCsv;
    request.variables = req.has_param("variables") ? req.get_param_value("variables") : "";
    request.jobs = 1;  // the server's threads are the parallelism
    request.inputName = "request";
    StringSink sink;
    kpljobs::BatchSummary summary;
    std::string refused;
    int status = 200;
    {
      const std::lock_guard one(mutex_);
      KPLSqliteStore store;
      kpljobs::BatchRun run;
      KPLRegistry settings = settings_;
      if (!store.Open(storePath_)) {
        refused = store.Error();
        status = 503;
      } else if (const auto r = run.Prepare(store, storePath_, request, refused);
                 r != kpljobs::BatchRun::Refusal::kNone) {
        status = r == kpljobs::BatchRun::Refusal::kStore ? 503 : 400;
        if (r == kpljobs::BatchRun::Refusal::kVariables) refused = "variables: " + refused;
      } else {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
            fmemopen(const_cast<char*>(req.body.data()), req.body.size(), "rb"), &std::fclose);
        kpljobs::BatchReader reader(stream.get(), "request", format, run.PfNames(), run.Checks());
        if (req.body.empty() || !stream || !reader.Open()) {
          refused = req.body.empty() ? "the request has no body" : reader.Error();
          status = 400;
        } else {
          summary = run.Run(reader, settings, sink);
        }
      }
    }
    if (status != 200) return Refuse(res, status, refused + "; nothing was computed");
    if (summary.computed == 0 && summary.incomplete == 0) {
      return Refuse(res, 400, sink.messages.empty() ? std::string("the request holds no visit") : sink.messages);
    }
    res.status = 200;
    res.set_header("X-KPL-Records", std::to_string(summary.records));
    res.set_header("X-KPL-Incomplete", std::to_string(summary.incomplete));
    res.set_header("X-KPL-Refused", std::to_string(summary.refused));
    res.set_content(std::move(sink.rows), format == "jsonl" ? "application/x-ndjson" : "text/csv");
  }

 private:
  // Opens the visit of `body` and runs `job` on it, one request at a time
  // (the calculators' prompt and the report interception are the process's);
  // every message into `messages`, and why it failed into `failure`.
  template <typename Job>
  void WithVisit(const std::string& body, const std::string& nothing, std::vector<std::string>& messages,
                 kpljobs::VisitFailure& failure, Job job) {
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    const std::lock_guard one(mutex_);
    const KplAssertionInterceptor previous = SetAssertionInterceptor([&](const KplAssertionReport& report) {
      messages.push_back(report.message);
      return true;
    });
    kpljobs::LoadedVisit loaded;
    loaded.settings = settings_;
    loaded.text = body;
    if (kpljobs::OpenVisit(storePath_, kVisitName, nothing, say, loaded, &failure)) job(loaded);
    SetAssertionInterceptor(previous);
  }

  // The rows and messages of a batch, kept for the answer.
  struct StringSink final : kpljobs::BatchSink {
    void Rows(std::string_view text) override { rows.append(text); }
    void Messages(std::string_view lines) override { messages.append(lines); }
    void Note(const std::string& text) override { messages += "kplpredicted: " + text + "\n"; }
    std::string rows;
    std::string messages;
  };

  std::string storePath_;
  KPLRegistry settings_;
  std::mutex mutex_;
};

int Serve(const ServeOptions& o) {
  const std::size_t colon = o.listen.rfind(':');
  int port = -1;
  if (colon != std::string::npos) {
    try {
      port = std::stoi(o.listen.substr(colon + 1));
    } catch (const std::exception&) {
      port = -1;
    }
  }
  if (colon == std::string::npos || port < 0 || port > 65535) {
    Say("--listen: \"" + o.listen + "\" is not HOST:PORT (127.0.0.1:8080)");
    return 1;
  }
  const std::string host = o.listen.substr(0, colon);
  KPLRegistry settings;
  if (!LoadSettingsForCalculation(o.settings, settings)) return 1;
  Service service(o.store.empty() ? DefaultStorePath() : o.store, settings);

  httplib::Server server;
  const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(2u, std::thread::hardware_concurrency());
  server.new_task_queue = [jobs] { return new httplib::ThreadPool(jobs); };
  server.set_payload_max_length(kMaxBatchBody);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_timeout(5);
  // The page's three files, read now: no request names a file.
  const std::string www = kpl::platform::DefaultDataFolder() + "www/";
  const std::pair<const char*, const char*> pageFiles[] = {
      {"index.html", "text/html; charset=utf-8"}, {"app.js", "text/javascript"}, {"style.css", "text/css"}};
  for (const auto& [name, type] : pageFiles) {
    std::string bytes;
    if (!kpl::platform::ReadFileBytes(www + name, bytes)) {
      Say("the page's " + www + name + " cannot be read: / answers 404");
      continue;
    }
    const std::string path = std::string(name) == "index.html" ? "/" : "/" + std::string(name);
    server.Get(path, [bytes = std::move(bytes), type = type](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob:; object-src 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_content(bytes, type);
    });
  }
  server.Get("/v1/health", [&](const httplib::Request&, httplib::Response& res) { service.Health(res); });
  server.Get("/v1/sets", [&](const httplib::Request&, httplib::Response& res) { service.Sets(res); });
  server.Post("/v1/calculate",
              [&](const httplib::Request& req, httplib::Response& res) { service.Calculate(req, res); });
  server.Post("/v1/report", [&](const httplib::Request& req, httplib::Response& res) { service.Report(req, res); });
  server.Post("/v1/batch", [&](const httplib::Request& req, httplib::Response& res) { service.Batch(req, res); });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string error = res.status == 413   ? "the request body is larger than 64 MiB"
                              : res.status == 404 ? "no " + req.method + " " + req.path + " here"
                                                  : "the request failed (HTTP " + std::to_string(res.status) + ")";
    Refuse(res, res.status, error);
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Refuse(res, 500, "the request failed");
  });

  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    Say("cannot listen on " + o.listen);
    return 1;
  }
  std::printf("listening on http://%s:%d\n", host.c_str(), bound);
  std::fflush(stdout);

  // SIGTERM and SIGINT, waited for by a thread of their own: the server stops
  // taking requests and finishes the running ones.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::atomic<bool> signalled = false;
  std::jthread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    signalled = true;
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // Stopped otherwise than by a signal: free the waiter.
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  return listened ? 0 : 1;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
  auto o = std::make_shared<ServeOptions>();
  auto* serve = app.add_subcommand("serve", "Answer calculations over HTTP (JSON), on loopback unless told otherwise");
  serve->add_option("--listen", o->listen, "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free one)");
  serve->add_option("--store", o->store, "Store file (default: " + DefaultStorePath() + ")");
  serve->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  serve->add_option("--jobs", o->jobs, "Request threads (default: every core, at least 2)")->check(CLI::Range(1u, 256u));
  serve->callback([o] { SetExitStatus(Serve(*o)); });
  SetExample(*serve, "kplpredicted serve --listen 127.0.0.1:0");
}

}  // namespace kplcli
