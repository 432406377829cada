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
// or path, 413 a body over 1 MiB (a batch's: a line over 64 KiB, or over
// 1 GiB in all), 503 the store unavailable. Loopback unless told otherwise;
// SIGTERM or SIGINT stops it after the running requests.
//
// Requests are answered in parallel, each with an open store of a pool and
// the sets loaded from it, loaded again when the store's content changes. A
// batch's body goes to a temporary file as it arrives, its rows to another,
// and the answer is sent from there: a cohort's size does not cost memory.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLReport/ReportDocument.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "KPLSqliteStore/VariableNames.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxBatchBody = std::size_t{1} << 30;
constexpr std::size_t kMaxBatchLine = 64 << 10;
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

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The body of a request, up to `limit` bytes; false when it is longer or the
// connection failed.
bool ReadBody(const httplib::ContentReader& reader, std::size_t limit, std::string& body) {
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > limit) return !(tooLarge = true);
    body.append(data, length);
    return true;
  });
  return read && !tooLarge;
}

// One open store, lent to one request at a time, with the names of its PF
// catalogue; the sets loaded from it are kept with the store.
struct StoreSlot {
  KPLContentStore store;
  std::shared_ptr<const KPLLoadedContent> content;
  std::optional<KPLVariableNames> names;
};

class Service {
 public:
  Service(std::string storePath, const KPLRegistry& settings)
      : storePath_(std::move(storePath)), shownStore_(kpljobs::ShownStore(storePath_)), settings_(settings) {}

  void Health(httplib::Response& res) {
    Lease lease(*this);
    std::vector<std::string> sets;
    if (!lease.Opened() || lease->store.LoadSetNames(&sets, false) != KPLDataStore::DS_LOAD_OK) {
      return Refuse(res, 503, "the store " + shownStore_ + " cannot be read: " + lease->store.Error());
    }
    Reply(res, 200, {{"status", "ok"}, {"version", kKplProductVersion}, {"sets", sets.size()}});
  }

  void Sets(httplib::Response& res) {
    Lease lease(*this);
    std::vector<std::string> pf, gx;
    if (!lease.Opened() || lease->store.LoadSetNames(&pf, false) != KPLDataStore::DS_LOAD_OK ||
        lease->store.LoadSetNames(&gx, true) != KPLDataStore::DS_LOAD_OK) {
      return Refuse(res, 503, "the store " + shownStore_ + " cannot be read: " + lease->store.Error());
    }
    Reply(res, 200, {{"pf", pf}, {"gx", gx}, {"race", RaceSets(*lease, pf)}});
  }

  void Calculate(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(reader, kMaxBody, body)) return Refuse(res, 413, "the request body is larger than 1 MiB");
    std::vector<std::string> messages;
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    kpljobs::VisitFailure failure = kpljobs::VisitFailure::kNone;
    std::optional<kpljobs::VisitResult> result;
    const std::string type = req.has_param("type") ? req.get_param_value("type") : "";
    if (!type.empty() && type != "pf" && type != "gx" && type != "both") {
      return Refuse(res, 400, "type: \"pf\", \"gx\" or \"both\"", "type");
    }
    WithVisit(body, "nothing was calculated", messages, failure, [&](kpljobs::LoadedVisit& loaded) {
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

  void Report(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadBody(reader, kMaxBody, body)) return Refuse(res, 413, "the request body is larger than 1 MiB");
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "pdf";
    const auto kind = kplreport::ReportDocument::FormatOf("report." + format);
    if (!kind) return Refuse(res, 400, "format: \"pdf\", \"svg\" or \"html\"", "format");
    std::vector<std::string> messages;
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    kpljobs::VisitFailure failure = kpljobs::VisitFailure::kNone;
    std::optional<kplreport::ReportContent> content;
    WithVisit(body, "nothing was written", messages, failure, [&](kpljobs::LoadedVisit& loaded) {
      bool incomplete = false;
      content = kpljobs::ComputeVisitReport(loaded, kVisitName, "nothing was written", say, incomplete, &failure);
    });
    if (!content) return RefuseVisit(res, failure, messages);
    std::string bytes;
    {
      const std::lock_guard one(renderMutex_);
      bytes = kplreport::ReportDocument(std::move(*content)).Render(*kind);
    }
    if (bytes.empty()) return Refuse(res, 500, "the report could not be drawn");
    res.status = 200;
    const char* type = format == "pdf" ? "application/pdf" : format == "svg" ? "image/svg+xml" : "text/html";
    res.set_content(std::move(bytes), type);
  }

  void Batch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "csv";
    if (format != "csv" && format != "jsonl") return Refuse(res, 400, "format: \"csv\" or \"jsonl\"", "format");
    File input(std::tmpfile(), &std::fclose);
    File output(std::tmpfile(), &std::fclose);
    if (!input || !output) return Refuse(res, 503, std::string("no room for the batch: ") + std::strerror(errno));
    if (const auto refused = Spool(reader, input.get()); !refused.empty()) return Refuse(res, 413, refused);
    const bool empty = std::ftell(input.get()) == 0;
    std::rewind(input.get());

    kpljobs::BatchRequest request;
    request.format = format == "jsonl" ? kpljobs::BatchFormat::kJsonLines : kpljobs::BatchFormat::kCsv;
    request.variables = req.has_param("variables") ? req.get_param_value("variables") : "";
    request.jobs = 1;  // the server's threads are the parallelism
    request.inputName = "request";
    FileSink sink(output.get());
    kpljobs::BatchSummary summary;
    std::string refused;
    int status = 200;
    {
      Lease lease(*this);
      // A batch installs its prompt and report interception for the process.
      const std::lock_guard one(batchMutex_);
      kpljobs::BatchRun run;
      KPLRegistry settings = settings_;
      if (!lease.Opened()) {
        refused = lease->store.Error();
        status = 503;
      } else if (const auto r = run.Prepare(lease->store, shownStore_, request, refused);
                 r != kpljobs::BatchRun::Refusal::kNone) {
        status = r == kpljobs::BatchRun::Refusal::kStore ? 503 : 400;
        if (r == kpljobs::BatchRun::Refusal::kVariables) refused = "variables: " + refused;
      } else {
        kpljobs::BatchReader rows(input.get(), "request", format, run.PfNames(), run.Checks());
        if (empty || !rows.Open()) {
          refused = empty ? "the request has no body" : rows.Error();
          status = 400;
        } else {
          summary = run.Run(rows, settings, sink);
        }
      }
    }
    if (status != 200) return Refuse(res, status, refused + "; nothing was computed");
    if (std::fflush(output.get()) != 0 || sink.failed) {
      return Refuse(res, 503, std::string("no room for the batch's rows: ") + std::strerror(errno));
    }
    if (summary.computed == 0 && summary.incomplete == 0) {
      return Refuse(res, 400, sink.messages.empty() ? std::string("the request holds no visit") : sink.messages);
    }
    res.status = 200;
    res.set_header("X-KPL-Records", std::to_string(summary.records));
    res.set_header("X-KPL-Incomplete", std::to_string(summary.incomplete));
    res.set_header("X-KPL-Refused", std::to_string(summary.refused));
    const long size = std::ftell(output.get());
    std::rewind(output.get());
    auto rows = std::make_shared<File>(std::move(output));
    res.set_content_provider(
        static_cast<std::size_t>(size), format == "jsonl" ? "application/x-ndjson" : "text/csv",
        [rows](std::size_t offset, std::size_t length, httplib::DataSink& out) {
          char buffer[64 << 10];
          if (std::fseek(rows->get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
          const std::size_t n = std::fread(buffer, 1, std::min(length, sizeof buffer), rows->get());
          return n > 0 && out.write(buffer, n);
        });
  }

 private:
  // A slot of the pool for one request; back to the pool at the end.
  class Lease {
   public:
    explicit Lease(Service& service) : service_(service), slot_(service.Borrow()) {}
    ~Lease() { service_.Return(std::move(slot_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    StoreSlot* operator->() const { return slot_.get(); }
    StoreSlot& operator*() const { return *slot_; }
    // The store is open (opened now when it was not).
    [[nodiscard]] bool Opened() const {
      return slot_->store.IsOpened() || kpljobs::OpenStore(slot_->store, service_.storePath_, &service_.settings_);
    }

   private:
    Service& service_;
    std::unique_ptr<StoreSlot> slot_;
  };

  std::unique_ptr<StoreSlot> Borrow() {
    const std::lock_guard lock(poolMutex_);
    if (pool_.empty()) return std::make_unique<StoreSlot>();
    auto slot = std::move(pool_.back());
    pool_.pop_back();
    return slot;
  }
  void Return(std::unique_ptr<StoreSlot> slot) {
    const std::lock_guard lock(poolMutex_);
    pool_.push_back(std::move(slot));
  }

  // The sets and the catalogue's names as loaded from the slot's store,
  // loaded again when another connection (an import) has changed it; call
  // inside a read snapshot. Both stay null when the store cannot tell.
  static void Refresh(StoreSlot& slot, kpljobs::LoadedVisit& loaded) {
    auto content = KPLLoadedContent::KeptWith(slot.store);
    if (!content) return;
    if (content != slot.content) {
      slot.content = std::move(content);
      slot.names.reset();
    }
    if (!slot.names) {
      KPLVariableNames names;
      if (kplstore::LoadVariableNames(slot.store, KPLVariablesCollection::kPFVariables, names) ==
          KPLDataStore::DS_LOAD_OK)
        slot.names = std::move(names);
    }
    loaded.content = slot.content.get();
    loaded.names = slot.names ? &*slot.names : nullptr;
  }

  // Opens the visit of `body` with a store of the pool and runs `job` on it;
  // every message into `messages` (the calculators' prompt and reports are
  // this thread's), and why it failed into `failure`.
  template <typename Job>
  void WithVisit(const std::string& body, const std::string& nothing, std::vector<std::string>& messages,
                 kpljobs::VisitFailure& failure, Job job) {
    const kpljobs::Say say = [&messages](const std::string& text) { messages.push_back(text); };
    const KplAssertionInterceptor previous = SetThreadAssertionInterceptor([&](const KplAssertionReport& report) {
      messages.push_back(report.message);
      return true;
    });
    Lease lease(*this);
    kpljobs::LoadedVisit loaded;
    loaded.settings = settings_;
    loaded.text = body;
    if (lease.Opened()) {
      loaded.store = &lease->store;
      // The request's loads see one state of the store, the sets' content too.
      const KPLDataStore::ReadSnapshot snapshot(lease->store);
      if (snapshot.Result() == KPLDataStore::DS_LOAD_OK) Refresh(*lease, loaded);
      if (kpljobs::OpenVisit(shownStore_, kVisitName, nothing, say, loaded, &failure)) job(loaded);
    } else {
      say(lease->store.Error());
      failure = kpljobs::VisitFailure::kStore;
    }
    SetThreadAssertionInterceptor(previous);
  }

  // The PF sets whose values depend on the race: each set's values for a few
  // patients, compared across the race codes; kept while the store's content
  // stays the same.
  std::vector<std::string> RaceSets(StoreSlot& slot, const std::vector<std::string>& sets) {
    const std::lock_guard lock(raceMutex_);
    const std::int64_t version = slot.store.DataVersion();
    if (version != raceVersion_ || version < 0) {
      raceSets_.clear();
      raceVersion_ = version;
    }
    std::vector<std::string> uses;
    for (const auto& set : sets) {
      auto known = raceSets_.find(set);
      if (known == raceSets_.end()) known = raceSets_.emplace(set, UsesRace(set)).first;
      if (known->second) uses.push_back(set);
    }
    return uses;
  }

  bool UsesRace(const std::string& set) {
    struct Probe {
      int sex;
      double age, height;
    };
    constexpr Probe kProbes[] = {{1, 8, 128}, {2, 8, 127}, {1, 30, 178}, {2, 30, 165}, {1, 72, 172}, {2, 72, 160}};
    constexpr int kRaces[] = {1, 2, 3, 4, 5, 6, 7};
    for (const Probe& p : kProbes) {
      std::optional<std::string> first;
      for (const int race : kRaces) {
        const nlohmann::json visit = {{"age", p.age},
                                      {"height", p.height},
                                      {"weight", 60},
                                      {"predSetName", set},
                                      {"patient", {{"sex", p.sex}, {"race", race}}}};
        std::vector<std::string> messages;
        kpljobs::VisitFailure failure = kpljobs::VisitFailure::kNone;
        std::string values;
        WithVisit(visit.dump(), "nothing was calculated", messages, failure, [&](kpljobs::LoadedVisit& loaded) {
          const kpljobs::Say quiet = [](const std::string&) {};
          if (auto result = kpljobs::CalculateVisit(loaded, kVisitName, "pf", false, quiet))
            values = kpljobs::ResultJson(*result)["pf"].dump();
        });
        if (!first) first = values;
        if (values != *first) return true;
      }
    }
    return false;
  }

  // The body of a batch into `file` as it arrives; why it was refused, or "".
  static std::string Spool(const httplib::ContentReader& reader, std::FILE* file) {
    std::size_t total = 0, lineLength = 0, line = 1;
    std::string refused;
    const bool read = reader([&](const char* data, std::size_t length) {
      total += length;
      if (total > kMaxBatchBody) {
        refused = "the request body is larger than 1 GiB";
        return false;
      }
      for (const char *p = data, *end = data + length; p < end;) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        lineLength += static_cast<std::size_t>((newline != nullptr ? newline : end) - p);
        if (lineLength > kMaxBatchLine) {
          refused = "line " + std::to_string(line) + " is longer than 64 KiB";
          return false;
        }
        if (newline == nullptr) break;
        ++line;
        lineLength = 0;
        p = newline + 1;
      }
      if (std::fwrite(data, 1, length, file) != length) {
        refused = std::string("no room for the batch: ") + std::strerror(errno);
        return false;
      }
      return true;
    });
    if (refused.empty() && !read) refused = "the request body could not be read";
    return refused;
  }

  // The rows of a batch into a file; the messages kept for a refusal (the
  // first 1 MiB of them).
  struct FileSink final : kpljobs::BatchSink {
    explicit FileSink(std::FILE* file) : file(file) {}
    void Rows(std::string_view text) override {
      if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) failed = true;
    }
    void Messages(std::string_view lines) override {
      if (messages.size() < kMaxBody) messages.append(lines);
    }
    void Note(const std::string& text) override { Messages("kplpredicted: " + text + "\n"); }
    std::FILE* file;
    bool failed = false;
    std::string messages;
  };

  std::string storePath_;
  std::string shownStore_;  // in answers: no password
  KPLRegistry settings_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<StoreSlot>> pool_;
  std::mutex batchMutex_;
  std::mutex renderMutex_;
  std::mutex raceMutex_;
  std::map<std::string, bool> raceSets_;
  std::int64_t raceVersion_ = -1;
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
  Service service(kpljobs::ChosenStore(o.store, &settings), settings);

  httplib::Server server;
  const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(2u, std::thread::hardware_concurrency());
  server.new_task_queue = [jobs] { return new httplib::ThreadPool(jobs); };
  server.set_payload_max_length(kMaxBatchBody);  // each route keeps its own limit
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_timeout(5);
  server.set_tcp_nodelay(true);  // an answer's head and body go out without waiting for an acknowledgement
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
  using Reader = httplib::ContentReader;
  server.Post("/v1/calculate", [&](const httplib::Request& req, httplib::Response& res, const Reader& body) {
    service.Calculate(req, res, body);
  });
  server.Post("/v1/report", [&](const httplib::Request& req, httplib::Response& res, const Reader& body) {
    service.Report(req, res, body);
  });
  server.Post("/v1/batch", [&](const httplib::Request& req, httplib::Response& res, const Reader& body) {
    service.Batch(req, res, body);
  });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string error = res.status == 413   ? "the request body is larger than 1 GiB"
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
  serve->add_option("--store", o->store, StoreOptionHelp());
  serve->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  serve->add_option("--jobs", o->jobs, "Request threads (default: every core, at least 2)")->check(CLI::Range(1u, 256u));
  serve->callback([o] { SetExitStatus(Serve(*o)); });
  SetExample(*serve, "kplpredicted serve --listen 127.0.0.1:0");
}

}  // namespace kplcli
