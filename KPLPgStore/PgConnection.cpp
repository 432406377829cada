/*
 * Wraps libpq for the store. PgParams packs each statement parameter in PostgreSQL's binary form
 * along with its type OID. PgConnection::Run prepares a statement the first time its SQL is seen
 * on a connection, then executes it with those parameters. PgResult owns the returned pg_result
 * and decodes binary columns back into integers, doubles and text. Every statement passes through
 * Checked, which supplies a message when the result lacks one and remembers why a connection was
 * lost. Connect records the connection string and timeouts so that Reconnect can repeat it.
 */
#include "KPLPgStore/PgConnection.h"

#include <bit>
#include <algorithm>
#include <cstring>
#include <limits>

#include <libpq-fe.h>

namespace kplpg {
namespace {

// Type OIDs of the server's catalogue (pg_type.dat).
constexpr unsigned kBoolOid = 16;
constexpr unsigned kInt8Oid = 20;
constexpr unsigned kInt2Oid = 21;
constexpr unsigned kInt4Oid = 23;
constexpr unsigned kTextOid = 25;
constexpr unsigned kFloat4Oid = 700;
constexpr unsigned kFloat8Oid = 701;
constexpr unsigned kVarcharOid = 1043;

// bit_cast of a double to a 64-bit integer must yield the IEEE 754 bits that float8 carries in
// binary form.
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559, "float8 travels as IEEE 754 bits");

// Integers travel most significant byte first.
std::string BigEndian(std::uint64_t value, int bytes) {
  // Fills from the last byte backwards: BigEndian(0x0102, 2) sets out[1] = 0x02, then out[0] =
  // 0x01. A negative value arrives as its two's-complement bits, so Int(-1) sends eight 0xff
  // bytes.
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
  return out;
}

std::uint64_t FromBigEndian(const char* data, int bytes) {
  std::uint64_t value = 0;
  // Callers cast the result to a signed type of the same width, so the int2 bytes ff fe read as
  // -2.
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return value;
}

// libpq's messages end with a line break and continue lines with a tab.
std::string OneLine(const char* text) {
  // Each run of spaces, tabs and line breaks becomes one space, and leading and trailing runs
  // vanish: "ERROR: x\n\tdetail\n" gives "ERROR: x detail". A null text gives an empty string.
  std::string out;
  bool space = false;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n' || *c == '\t' || *c == '\r' || *c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += *c;
  }
  return out;
}

}  // namespace

PgParams& PgParams::Add(unsigned type, std::string bytes, bool null) {
  // The four vectors stay parallel, one entry per parameter in $1, $2 order. A null entry still
  // carries its type, so PQprepare can type the statement.
  lengths_.push_back(static_cast<int>(bytes.size()));
  values_.push_back(std::move(bytes));
  nulls_.push_back(null);
  types_.push_back(type);
  return *this;
}

PgParams& PgParams::Text(const std::string& value) { return Add(kTextOid, value, false); }
// Every integer is sent as int8, which is why the schema's integer columns are bigint.
PgParams& PgParams::Int(std::int64_t value) { return Add(kInt8Oid, BigEndian(static_cast<std::uint64_t>(value), 8), false); }
PgParams& PgParams::Double(double value) { return Add(kFloat8Oid, BigEndian(std::bit_cast<std::uint64_t>(value), 8), false); }
// A binary bool is a single byte, 1 or 0.
PgParams& PgParams::Bool(bool value) { return Add(kBoolOid, std::string(1, value ? '\1' : '\0'), false); }
PgParams& PgParams::NullInt() { return Add(kInt8Oid, {}, true); }
PgParams& PgParams::NullDouble() { return Add(kFloat8Oid, {}, true); }

std::vector<const char*> PgParams::Values() const {
  std::vector<const char*> out;
  // The pointers point into values_ and are valid only while this PgParams lives unchanged. A null
  // parameter becomes a null pointer, which libpq sends as SQL NULL.
  for (std::size_t i = 0; i < values_.size(); ++i) out.push_back(nulls_[i] ? nullptr : values_[i].data());
  return out;
}

void PgResult::Free::operator()(pg_result* r) const { PQclear(r); }

PgResult::PgResult(pg_result* result) : result_(result) {
  // A null result counts as a fatal error. A default-constructed PgResult is also not ok and has
  // no message, which Checked then supplies.
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (ok_) return;
  if (result != nullptr) {
    // The primary message field is tried first; the full error message is the fallback when that
    // field is missing.
    error_ = OneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    if (error_.empty()) error_ = OneLine(PQresultErrorMessage(result));
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    state_ = state ? state : "";
  }
}

int PgResult::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }

// With no result, every cell reads as null, so the typed getters return 0 or empty.
bool PgResult::IsNull(int row, int column) const { return !result_ || PQgetisnull(result_.get(), row, column); }

std::int64_t PgResult::Int(int row, int column) const {
  if (IsNull(row, column)) return 0;
  const char* data = PQgetvalue(result_.get(), row, column);
  const int length = PQgetlength(result_.get(), row, column);
  // The column's type picks the decoding, and a length that does not match the type reads as 0.
  // int2 and int4 are sign-extended by their signed casts: int4 bytes ff ff ff ff give -1.
  switch (PQftype(result_.get(), column)) {
    case kBoolOid: return length == 1 && data[0] != 0 ? 1 : 0;
    case kInt2Oid: return length == 2 ? static_cast<std::int16_t>(FromBigEndian(data, 2)) : 0;
    case kInt4Oid: return length == 4 ? static_cast<std::int32_t>(FromBigEndian(data, 4)) : 0;
    case kInt8Oid: return length == 8 ? static_cast<std::int64_t>(FromBigEndian(data, 8)) : 0;
    default: return 0;
  }
}

double PgResult::Double(int row, int column) const {
  if (IsNull(row, column)) return 0.0;
  const char* data = PQgetvalue(result_.get(), row, column);
  const int length = PQgetlength(result_.get(), row, column);
  switch (PQftype(result_.get(), column)) {
    case kFloat8Oid: return length == 8 ? std::bit_cast<double>(FromBigEndian(data, 8)) : 0.0;
    case kFloat4Oid:
      // A float4 is rebuilt from its 32 bits and then widened to double.
      return length == 4 ? std::bit_cast<float>(static_cast<std::uint32_t>(FromBigEndian(data, 4))) : 0.0;
    // Integer and bool columns fall through to Int, so a count(*) also reads as a double.
    default: return static_cast<double>(Int(row, column));
  }
}

std::string PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  const unsigned type = PQftype(result_.get(), column);
  // Columns of any type other than text or varchar read as empty.
  if (type != kTextOid && type != kVarcharOid) return {};
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

PgConnection::~PgConnection() { Close(); }

// Prepared statements live in the server session, so their names are forgotten here; after the
// next Connect each SQL is prepared again, numbered from kpl0.
void PgConnection::Close() {
  if (conn_ != nullptr) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
}

bool PgConnection::IsOpen() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

bool PgConnection::Connect(const std::string& conninfo, int connectTimeoutS, int commandTimeoutS) {
  Close();
  error_.clear();
  lost_.clear();
  conninfo_ = conninfo;
  connectTimeoutS_ = connectTimeoutS;
  commandTimeoutS_ = commandTimeoutS;
  // Keywords are read in order and the last one given wins: the time-out and
  // the name are defaults the connection string may override; the encoding
  // is not, since texts travel as UTF-8 bytes.
  const std::string timeout = std::to_string(connectTimeoutS > 0 ? std::max(connectTimeoutS, 2) : 0);
  // In timeout above, a positive connectTimeoutS below 2 is raised to 2 and a non-positive one is
  // sent as 0: 1 gives "2" and -5 gives "0".
  const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", "client_encoding", nullptr};
  const char* values[] = {timeout.c_str(), "kplpredicted", conninfo.c_str(), "UTF8", nullptr};
  // The final argument 1 makes libpq read the value given as dbname as a whole connection string
  // or URI.
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ == nullptr) {
    error_ = "out of memory";
    return false;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    error_ = OneLine(PQerrorMessage(conn_));
    Close();
    return false;
  }
  // libpq prints the server's notices on standard error by default: a NOTICE
  // of a migration, or the FATAL that ends an idle connection, which the
  // next statement then finds lost and reconnects. A failure that matters
  // comes back as the error of the statement it fails.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // Sets statement_timeout for the whole session, not just one transaction (the false), in
  // milliseconds: 30 becomes "30000" and 0 or less becomes "0". Since it goes through Run, it is
  // the first statement prepared on each connection.
  const PgResult set = Run("SELECT set_config('statement_timeout', $1, false)",
                           PgParams().Text(std::to_string(std::max(commandTimeoutS, 0) * 1000)));
  if (!set.ok()) {
    error_ = set.Error();
    Close();
    return false;
  }
  return true;
}

bool PgConnection::Reconnect() {
  // An open connection is left as it is. Otherwise Connect runs again with the recorded string and
  // timeouts, which also clears lost_ and the prepared names.
  if (IsOpen()) return true;
  // conninfo_ is empty before any Connect, so there is nothing to repeat.
  if (conninfo_.empty()) return false;
  return Connect(conninfo_, connectTimeoutS_, commandTimeoutS_);
}

PgResult PgConnection::Checked(PgResult result) {
  if (!result.ok()) {
    error_ = result.Error();
    // The message falls back from the result's own message, to the connection's message, to "not
    // connected", and finally to a fixed text, so error_ is never left empty on failure.
    if (error_.empty()) error_ = conn_ ? OneLine(PQerrorMessage(conn_)) : std::string("not connected");
    if (error_.empty()) error_ = "the server did not answer";
    // Later statements on a lost connection say why it was lost.
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_BAD) {
      // lost_ keeps the first failure seen after the connection broke. Later statements report
      // that cause with a prefix instead of libpq's own message. Only Connect clears lost_.
      if (lost_.empty()) {
        lost_ = error_;
      } else {
        error_ = "the connection to the server was lost: " + lost_;
      }
    }
  }
  return result;
}

PgResult PgConnection::Exec(const char* sql) {
  // Without a connection, the default result goes through Checked and reports "not connected".
  if (conn_ == nullptr) return Checked(PgResult());
  return Checked(PgResult(PQexec(conn_, sql)));
}

PgResult PgConnection::Run(const char* sql, const PgParams& params) {
  if (conn_ == nullptr) return Checked(PgResult());
  // Statements are keyed by their SQL text, so the parameter types bound on the first call fix
  // that statement's types. Later calls with the same SQL must bind the same kinds of parameters
  // in the same order.
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    const std::string name = "kpl" + std::to_string(prepared_.size());
    PgResult prepared(PQprepare(conn_, name.c_str(), sql, params.Count(), params.Types().data()));
    // A failed prepare is not remembered, so the next call tries again under the same name.
    if (!prepared.ok()) return Checked(std::move(prepared));
    found = prepared_.emplace(sql, name).first;
  }
  const auto values = params.Values();
  // Every parameter, and every result column (the final 1), travels in binary, which is the form
  // PgResult decodes.
  const std::vector<int> formats(static_cast<std::size_t>(params.Count()), 1);
  return Checked(PgResult(PQexecPrepared(conn_, found->second.c_str(), params.Count(), values.data(),
                                         params.Lengths().data(), formats.data(), 1)));
}

std::string PgConnection::Describe(const std::string& conninfo) {
  char* why = nullptr;
  // why only explains a parse failure and is freed unread; a string that does not parse is
  // returned as given.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &why);
  if (why != nullptr) PQfreemem(why);
  if (options == nullptr) return conninfo;
  bool password = false;
  std::string out;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    if (std::strcmp(o->keyword, "password") == 0) {
      password = true;
      continue;
    }
    if (!out.empty()) out += ' ';
    out += std::string(o->keyword) + "=" + o->val;
  }
  PQconninfoFree(options);
  // Only a string that contains a password is rebuilt, as keyword=value pairs of its other
  // non-empty options; any other string, URIs included, is returned unchanged.
  return password ? out : conninfo;
}

}  // namespace kplpg
