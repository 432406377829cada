// PgConnection: one libpq connection, its prepared statements and typed
// parameters and results in binary form (no locale, no text round trip of
// numbers). Nothing here throws; every failure keeps the server's message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kplpg {

// The parameters of one statement: values in the binary form of their type.
class PgParams {
 public:
  PgParams& Text(const std::string& value);
  PgParams& Int(std::int64_t value);
  PgParams& Double(double value);
  PgParams& Bool(bool value);
  PgParams& NullInt();
  PgParams& NullDouble();

  [[nodiscard]] int Count() const { return static_cast<int>(values_.size()); }
  // The type of each parameter, for PQprepare.
  [[nodiscard]] const std::vector<unsigned>& Types() const { return types_; }
  [[nodiscard]] std::vector<const char*> Values() const;
  [[nodiscard]] const std::vector<int>& Lengths() const { return lengths_; }

 private:
  PgParams& Add(unsigned type, std::string bytes, bool null);
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> lengths_;
  std::vector<unsigned> types_;
};

// The rows of one statement, read by row and column. A column of another
// type than asked reads as 0 or empty; ok() false means the statement failed.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* result);
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] int Rows() const;
  [[nodiscard]] bool IsNull(int row, int column) const;
  [[nodiscard]] std::int64_t Int(int row, int column) const;  // int2, int4, int8 or bool
  [[nodiscard]] double Double(int row, int column) const;     // float4 or float8
  [[nodiscard]] std::string Text(int row, int column) const;  // text
  [[nodiscard]] const std::string& Error() const { return error_; }
  // The statement's SQLSTATE ("57014": cancelled by the statement time-out).
  [[nodiscard]] const std::string& State() const { return state_; }

 private:
  struct Free {
    void operator()(pg_result* r) const;
  };
  std::unique_ptr<pg_result, Free> result_;
  bool ok_ = false;
  std::string error_;
  std::string state_;
};

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects with `conninfo` (a connection string, URI or "service=NAME"),
  // giving up after connectTimeoutS; every statement is cancelled after
  // commandTimeoutS (0: never). False with Error() set.
  [[nodiscard]] bool Connect(const std::string& conninfo, int connectTimeoutS, int commandTimeoutS);
  void Close();
  [[nodiscard]] bool IsOpen() const;
  // Connects again when the connection was lost (a restarted server).
  [[nodiscard]] bool Reconnect();
  [[nodiscard]] const std::string& Error() const { return error_; }

  // A statement without parameters (BEGIN, COMMIT, the schema scripts).
  PgResult Exec(const char* sql);
  // A statement prepared on its first use on this connection.
  PgResult Run(const char* sql, const PgParams& params = {});

  // `conninfo` for messages: as given, or without its password.
  [[nodiscard]] static std::string Describe(const std::string& conninfo);

 private:
  PgResult Checked(PgResult result);
  pg_conn* conn_ = nullptr;
  std::string conninfo_;
  int connectTimeoutS_ = 0;
  int commandTimeoutS_ = 0;
  std::map<std::string, std::string> prepared_;  // SQL -> statement name
  std::string error_;
  std::string lost_;  // why the connection was lost
};

}  // namespace kplpg
