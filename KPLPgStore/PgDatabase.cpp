/*
 * Stores predicted sets, authors and variable catalogues in a PostgreSQL schema through one
 * PgConnection. Open connects and runs Migrate, which brings the schema to kSchemaVersion inside
 * one transaction under an advisory lock. Every change goes through Write, which opens a
 * transaction, bumps the data_version counter and runs a body such as WriteFiles; WritePf, WriteGx
 * and WriteCatalogue then replace the stored rows of each file, and any failure rolls back the
 * whole change. Reads use ReadScope, whose BeginRead and EndRead nest so that a group of reads
 * shares one repeatable-read snapshot. Nothing throws: failures set error_, and Ok keeps the first
 * message of a sequence.
 */
#include "KPLPgStore/PgDatabase.h"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

namespace kplpg {
namespace {

using namespace kplstore;

// Migration k brings the schema from version k to k + 1. Names and GUIDs
// are keys compared byte by byte (COLLATE "C"), whatever the database's
// locale; integers are bigint, as they are bound.
constexpr const char* kMigrations[] = {
    // 0 -> 1: the layout of the SQLite store's schema 3, with a name key
    // beside each set name and the count of imports.
    "CREATE TABLE kplpredicted.data_version(one boolean PRIMARY KEY DEFAULT true CHECK (one),"
    "  version bigint NOT NULL);"
    "INSERT INTO kplpredicted.data_version(version) VALUES (0);"
    "CREATE TABLE kplpredicted.pf_sets("
    "  name_key text COLLATE \"C\" PRIMARY KEY, name text NOT NULL, guid text NOT NULL, flag boolean NOT NULL,"
    "  source text NOT NULL, age_groups_guid text NOT NULL, vc_uses_fvc_equation boolean NOT NULL,"
    "  age0_lower bigint NOT NULL, age0_upper bigint NOT NULL, age1_lower bigint NOT NULL,"
    "  age1_upper bigint NOT NULL, age2_lower bigint NOT NULL, age2_upper bigint NOT NULL);"
    "CREATE TABLE kplpredicted.gx_sets("
    "  name_key text COLLATE \"C\" PRIMARY KEY, name text NOT NULL, guid text NOT NULL, flag boolean NOT NULL,"
    "  source text NOT NULL, options_guid text NOT NULL, vco2_option boolean NOT NULL,"
    "  true_gas_option boolean NOT NULL, per_kilogram_option boolean NOT NULL, mets_option boolean NOT NULL,"
    "  oxygen_pulse_option boolean NOT NULL, ve_vo2_option boolean NOT NULL, ve_vco2_option boolean NOT NULL,"
    "  obesity_rule_off_option boolean NOT NULL, age0_lower bigint NOT NULL, age0_upper bigint NOT NULL,"
    "  age1_lower bigint NOT NULL, age1_upper bigint NOT NULL, age2_lower bigint NOT NULL,"
    "  age2_upper bigint NOT NULL, mvv_method bigint NOT NULL, vco2_factor double precision NOT NULL,"
    "  male_bmi_limit double precision NOT NULL, female_bmi_limit double precision NOT NULL,"
    "  gas_factor double precision NOT NULL, fev1_factor double precision NOT NULL);"
    "CREATE TABLE kplpredicted.author_choices("
    "  kind text NOT NULL CHECK (kind IN ('pf', 'gx')), set_key text COLLATE \"C\" NOT NULL,"
    "  position bigint NOT NULL, variable_number bigint NOT NULL, source text NOT NULL,"
    "  PRIMARY KEY (kind, set_key, position));"
    "CREATE TABLE kplpredicted.author_choice_combinations("
    "  kind text NOT NULL, set_key text COLLATE \"C\" NOT NULL, position bigint NOT NULL,"
    "  combination bigint NOT NULL, author_name text NOT NULL, author_guid text NOT NULL,"
    "  PRIMARY KEY (kind, set_key, position, combination));"
    "CREATE TABLE kplpredicted.race_corrections("
    "  set_key text COLLATE \"C\" NOT NULL, position bigint NOT NULL, variable_number bigint NOT NULL,"
    "  factor1 double precision NOT NULL, factor2 double precision NOT NULL, factor3 double precision NOT NULL,"
    "  factor4 double precision NOT NULL, source text NOT NULL, PRIMARY KEY (set_key, position));"
    "CREATE TABLE kplpredicted.authors("
    "  kind text NOT NULL CHECK (kind IN ('pf', 'gx')), guid text COLLATE \"C\" NOT NULL, seq bigint NOT NULL,"
    "  name text NOT NULL, single_equation bigint, si_units bigint, flag boolean NOT NULL, source text NOT NULL,"
    "  age_lower bigint, age_upper bigint, height_lower double precision, height_upper double precision,"
    "  PRIMARY KEY (kind, guid));"
    "CREATE TABLE kplpredicted.equation_records("
    "  kind text NOT NULL, author_guid text COLLATE \"C\" NOT NULL, position bigint NOT NULL,"
    "  variable_number bigint NOT NULL, record_kind bigint NOT NULL, guid text NOT NULL, source text NOT NULL,"
    "  PRIMARY KEY (kind, author_guid, position));"
    "CREATE TABLE kplpredicted.equation_texts("
    "  kind text NOT NULL, author_guid text COLLATE \"C\" NOT NULL, position bigint NOT NULL,"
    "  text_index bigint NOT NULL, text text NOT NULL, PRIMARY KEY (kind, author_guid, position, text_index));"
    "CREATE TABLE kplpredicted.variables("
    "  variable_set bigint NOT NULL, position bigint NOT NULL, variable_number bigint NOT NULL,"
    "  name text NOT NULL, test_type bigint NOT NULL, decimals bigint NOT NULL, unit text NOT NULL,"
    "  conventional_unit text NOT NULL, source text NOT NULL, text5 text NOT NULL, text6 text NOT NULL,"
    "  value1 double precision NOT NULL, flag1 boolean NOT NULL, values_json text NOT NULL,"
    "  flags_json text NOT NULL, PRIMARY KEY (variable_set, position), UNIQUE (variable_set, variable_number));"
    "CREATE TABLE kplpredicted.spline_tables("
    "  set_key text COLLATE \"C\" NOT NULL, position bigint NOT NULL, description_json text NOT NULL,"
    "  PRIMARY KEY (set_key, position));",
};
// kSchemaVersion equals the number of migrations, so a new schema version means appending one
// migration and raising the constant along with it.
static_assert(std::size(kMigrations) == PgDatabase::kSchemaVersion, "one migration per schema version");

// Every connection that brings the schema up to date takes this lock first.
constexpr std::int64_t kMigrationLock = 0x4b504c5072656431;  // "KPLPred1"

// Columns first to first + 3 hold the lower and upper ages, then the lower and upper heights. A
// NULL leaves that bound unset, matching WriteAuthorRow, which stores an unset bound as NULL.
ReferenceRange ReadRange(const PgResult& r, int row, int first) {
  ReferenceRange range;
  if (!r.IsNull(row, first)) range.ageLower = static_cast<std::int32_t>(r.Int(row, first));
  if (!r.IsNull(row, first + 1)) range.ageUpper = static_cast<std::int32_t>(r.Int(row, first + 1));
  if (!r.IsNull(row, first + 2)) range.heightLower = r.Double(row, first + 2);
  if (!r.IsNull(row, first + 3)) range.heightUpper = r.Double(row, first + 3);
  return range;
}


std::int32_t I32(std::int64_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Lowercases only ASCII A–Z and keeps every other byte, so "GLI Spiro" and "gli spiro" share the
// key "gli spiro", while "Ä" and "ä" stay distinct.
std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Always replaces error_ and returns false, so callers can write return Fail(...).
bool PgDatabase::Fail(std::string what) {
  error_ = std::move(what);
  return false;
}

// An error that is already set is kept, so the first failure of a sequence is the one reported. A
// result without a message takes the connection's error instead.
bool PgDatabase::Ok(const PgResult& result) {
  if (result.ok()) return true;
  if (error_.empty()) error_ = result.Error().empty() ? conn_.Error() : result.Error();
  return false;
}

bool PgDatabase::Open(const std::string& conninfo, OpenMode mode, PgTimeouts timeouts) {
  Close();
  // path_ is the password-free form of conninfo and is used in every message from this store.
  path_ = PgConnection::Describe(conninfo);
  error_.clear();
  const std::string prefix = "cannot open store " + path_ + ": ";
  if (!conn_.Connect(conninfo, timeouts.connectS, timeouts.commandS)) return Fail(prefix + conn_.Error());
  // Only OpenMode::kCreate may create a schema where none exists; an older schema is upgraded
  // whatever the mode.
  if (!Migrate(mode == OpenMode::kCreate)) {
    const std::string why = error_;
    Close();
    return Fail(prefix + why);
  }
  opened_ = true;
  return true;
}

void PgDatabase::Close() {
  conn_.Close();
  readDepth_ = 0;
  opened_ = false;
}

bool PgDatabase::Migrate(bool create) {
  // Returns -2 when a query failed (error_ is set), -1 when schema_version does not exist, 0 when
  // the table exists but is empty, and the stored version otherwise. to_regclass gives NULL for a
  // missing table, and IS NOT NULL turns that into false, which Int reads as 0.
  const auto version = [this]() -> int {
    const PgResult table = conn_.Run("SELECT to_regclass('kplpredicted.schema_version') IS NOT NULL");
    if (!Ok(table)) return -2;
    if (table.Int(0, 0) == 0) return -1;
    const PgResult v = conn_.Run("SELECT version FROM kplpredicted.schema_version");
    if (!Ok(v)) return -2;
    return v.Rows() == 1 ? I32(v.Int(0, 0)) : 0;
  };
  int found = version();
  if (found == -2) return false;
  // An up-to-date schema is accepted at once, with no transaction and no lock.
  if (found == kSchemaVersion) return true;
  // A schema newer than kSchemaVersion is refused rather than read with an older layout.
  if (found > kSchemaVersion) {
    return Fail("its schema version " + std::to_string(found) + " is newer than this program's (" +
                std::to_string(kSchemaVersion) + ")");
  }
  if (found == -1 && !create) {
    return Fail(std::string("the database holds no predicted-set store (no schema ") + kSchema +
                "); create one with 'kplpredicted store init --store ...'");
  }
  // Under the lock, read again: another connection may have done it meanwhile.
  if (!Ok(conn_.Exec("BEGIN"))) return false;
  const auto failed = [this] {
    (void)conn_.Exec("ROLLBACK");
    error_ = "schema update: " + error_;
    return false;
  };
  // pg_advisory_xact_lock is held until COMMIT or ROLLBACK. Two programs opening an old store at
  // the same time therefore migrate one after the other, and the second re-reads the version the
  // first committed.
  if (!Ok(conn_.Run("SELECT pg_advisory_xact_lock($1)", PgParams().Int(kMigrationLock)))) return failed();
  found = version();
  if (found == -2) return failed();
  // No version table means no store yet. The schema and its version row at 0 are created in the
  // same transaction, so a failure leaves nothing behind.
  if (found == -1) {
    if (!Ok(conn_.Exec("CREATE SCHEMA IF NOT EXISTS kplpredicted;"
                       "CREATE TABLE kplpredicted.schema_version(one boolean PRIMARY KEY DEFAULT true CHECK (one),"
                       "  version bigint NOT NULL);"
                       "INSERT INTO kplpredicted.schema_version(version) VALUES (0)")))
      return failed();
    found = 0;
  }
  // Runs kMigrations[v] for each version from the one found; with one migration, found 0 runs only
  // kMigrations[0]. All of them commit together with the version update.
  for (int v = found; v < kSchemaVersion; ++v)
    if (!Ok(conn_.Exec(kMigrations[v]))) return failed();
  if (!Ok(conn_.Run("UPDATE kplpredicted.schema_version SET version = $1", PgParams().Int(kSchemaVersion))))
    return failed();
  if (!Ok(conn_.Exec("COMMIT"))) return failed();
  return true;
}

// Runs one change in its own transaction. It refuses while the store is closed or while a read
// transaction is open on this connection, and it first reconnects a lost connection. Any false
// from `write` rolls everything back. nameTaken_ is reset so that it reports only this call.
template <class Body>
bool PgDatabase::Write(const char* what, Body write) {
  error_.clear();
  nameTaken_ = false;
  const std::string prefix = std::string("cannot ") + what + " store " + path_ + ": ";
  if (!opened_) return Fail(prefix + "the store is not open");
  if (!conn_.IsOpen() && !conn_.Reconnect()) return Fail(prefix + conn_.Error());
  if (readDepth_ != 0) return Fail(prefix + "a read is under way on this connection");
  if (!Ok(conn_.Exec("BEGIN"))) return Fail(prefix + error_);
  // The counter's row lock makes imports take turns; readers see it change
  // with the content, in one commit.
  if (!Ok(conn_.Run("UPDATE kplpredicted.data_version SET version = version + 1")) || !write()) {
    // The data_version increment is rolled back along with the content, so readers never see a new
    // version without its change.
    const std::string why = error_;
    (void)conn_.Exec("ROLLBACK");
    return Fail(prefix + why);
  }
  if (!Ok(conn_.Exec("COMMIT"))) {
    // A commit that fails on a lost connection leaves its outcome unknown, so the message sends
    // the user to the store listing instead of saying nothing was written.
    if (!conn_.IsOpen()) {
      return Fail(prefix + error_ + "; the connection was lost while the server committed, so the change may or "
                                    "may not have been written: see 'kplpredicted store list'");
    }
    return Fail(prefix + error_);
  }
  return true;
}

bool PgDatabase::Import(const std::vector<ContentFile>& files, bool replaceOtherSet) {
  // NameFree reads replaceOtherSet_ during this write; true lets a set take the name of a stored
  // set that has another GUID.
  replaceOtherSet_ = replaceOtherSet;
  return Write("write", [&] { return WriteFiles(files); });
}

bool PgDatabase::Create(const std::vector<ContentFile>& files, bool replace) {
  replaceOtherSet_ = false;
  return Write("create", [&] {
    // Counts the rows of both set tables and of the variables; a store holding any of them is
    // emptied only when `replace` is true.
    const PgResult sets = conn_.Run(
        "SELECT (SELECT count(*) FROM kplpredicted.pf_sets) + (SELECT count(*) FROM kplpredicted.gx_sets) + "
        "(SELECT count(*) FROM kplpredicted.variables)");
    if (!Ok(sets)) return false;
    if (sets.Int(0, 0) != 0 && !replace) return Fail("it holds sets already");
    // Every content table is emptied inside the same transaction, so a failed write restores the
    // old content. data_version and schema_version are not in this list.
    for (const char* table : {"pf_sets", "gx_sets", "author_choices", "author_choice_combinations", "race_corrections",
                              "authors", "equation_records", "equation_texts", "variables", "spline_tables"}) {
      const std::string sql = std::string("DELETE FROM kplpredicted.") + table;
      if (!Ok(conn_.Exec(sql.c_str()))) return false;
    }
    return WriteFiles(files);
  });
}

// Files are written in the given order, and the first failure stops the rest; Write's rollback
// then undoes the files already written. A file that is neither a PF nor a GX set is taken as a
// variable catalogue.
bool PgDatabase::WriteFiles(const std::vector<ContentFile>& files) {
  for (const ContentFile& file : files) {
    bool ok = false;
    if (const auto* pf = std::get_if<PfSetFile>(&file)) {
      ok = WritePf(*pf);
    } else if (const auto* gx = std::get_if<GxSetFile>(&file)) {
      ok = WriteGx(*gx);
    } else {
      ok = WriteCatalogue(std::get<VariableCatalogue>(file));
    }
    if (!ok) return false;
  }
  return true;
}

bool PgDatabase::WriteAuthorRow(const std::string& kind, const std::string& guid, const std::string& name,
                                int singleEquation, int siUnits, bool flag, const std::string& source,
                                const ReferenceRange& range) {
  // An author replaced by GUID keeps its place in the catalogue.
  const PgResult seq =
      conn_.Run("SELECT seq FROM kplpredicted.authors WHERE kind = $1 AND guid = $2", PgParams().Text(kind).Text(guid));
  if (!Ok(seq)) return false;
  std::int64_t position = 0;
  // An author already stored under this GUID keeps its seq. A new one gets one more than the
  // highest seq of either kind: seqs 1, 2 and 5 give 6, and an empty table gives 1 through
  // coalesce.
  if (seq.Rows() == 1) {
    position = seq.Int(0, 0);
  } else {
    const PgResult next = conn_.Run("SELECT coalesce(max(seq), 0) + 1 FROM kplpredicted.authors");
    if (!Ok(next)) return false;
    position = next.Int(0, 0);
  }
  // The author's old texts, records and row are removed by GUID; the caller writes its records
  // afresh after this row.
  for (const char* sql : {"DELETE FROM kplpredicted.equation_texts WHERE kind = $1 AND author_guid = $2",
                          "DELETE FROM kplpredicted.equation_records WHERE kind = $1 AND author_guid = $2",
                          "DELETE FROM kplpredicted.authors WHERE kind = $1 AND guid = $2"}) {
    if (!Ok(conn_.Run(sql, PgParams().Text(kind).Text(guid)))) return false;
  }
  // Parameters must follow the INSERT's column list, $1 to $12.
  PgParams p;
  p.Text(kind).Text(guid).Int(position).Text(name);
  // A negative singleEquation or siUnits is stored as NULL; WriteGx passes -1 for both.
  if (singleEquation < 0) p.NullInt(); else p.Int(singleEquation);
  if (siUnits < 0) p.NullInt(); else p.Int(siUnits);
  p.Bool(flag).Text(source);
  if (range.ageLower) p.Int(*range.ageLower); else p.NullInt();
  if (range.ageUpper) p.Int(*range.ageUpper); else p.NullInt();
  if (range.heightLower) p.Double(*range.heightLower); else p.NullDouble();
  if (range.heightUpper) p.Double(*range.heightUpper); else p.NullDouble();
  return Ok(conn_.Run(
      "INSERT INTO kplpredicted.authors(kind, guid, seq, name, single_equation, si_units, flag, source, age_lower, "
      "age_upper, height_lower, height_upper) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
      p));
}

bool PgDatabase::WriteChoice(const std::string& kind, const std::string& setKey, std::size_t position,
                             std::int32_t variable, const std::string& source, const std::string* names,
                             const std::string* guids, int combinations) {
  // names and guids must each hold at least `combinations` entries; WritePf passes 6 and WriteGx
  // 8. Each combination row is keyed by its index m under the choice's position.
  const auto pos = static_cast<std::int64_t>(position);
  if (!Ok(conn_.Run("INSERT INTO kplpredicted.author_choices(kind, set_key, position, variable_number, source) "
                    "VALUES($1, $2, $3, $4, $5)",
                    PgParams().Text(kind).Text(setKey).Int(pos).Int(variable).Text(source))))
    return false;
  for (int m = 0; m < combinations; ++m) {
    if (!Ok(conn_.Run("INSERT INTO kplpredicted.author_choice_combinations(kind, set_key, position, combination, "
                      "author_name, author_guid) VALUES($1, $2, $3, $4, $5, $6)",
                      PgParams().Text(kind).Text(setKey).Int(pos).Int(m).Text(names[m]).Text(guids[m]))))
      return false;
  }
  return true;
}

bool PgDatabase::WriteRecord(const std::string& kind, const std::string& author, std::size_t position,
                             std::int32_t variable, std::int32_t recordKind, const std::string& guid,
                             const std::string& source, const std::string* texts, int count) {
  const auto pos = static_cast<std::int64_t>(position);
  if (!Ok(conn_.Run("INSERT INTO kplpredicted.equation_records(kind, author_guid, position, variable_number, "
                    "record_kind, guid, source) VALUES($1, $2, $3, $4, $5, $6, $7)",
                    PgParams().Text(kind).Text(author).Int(pos).Int(variable).Int(recordKind).Text(guid).Text(source))))
    return false;
  // texts must hold `count` entries. Each stored text keeps its index, so ReadRecords puts it back
  // in the same slot.
  for (int i = 0; i < count; ++i) {
    if (texts[i].empty()) continue;  // an absent text reads back empty
    if (!Ok(conn_.Run("INSERT INTO kplpredicted.equation_texts(kind, author_guid, position, text_index, text) "
                      "VALUES($1, $2, $3, $4, $5)",
                      PgParams().Text(kind).Text(author).Int(pos).Int(i).Text(texts[i]))))
      return false;
  }
  return true;
}

// A name is free when no set of this kind has its key, when the stored set has the same GUID (a
// re-import of that set), or when replaceOtherSet_ allows taking it over. Storing "Spiro" with
// GUID B over a stored "SPIRO" with GUID A fails and sets nameTaken_.
bool PgDatabase::NameFree(bool gx, const std::string& name, const std::string& guid) {
  const PgResult stored = conn_.Run(gx ? "SELECT name, guid FROM kplpredicted.gx_sets WHERE name_key = $1"
                                       : "SELECT name, guid FROM kplpredicted.pf_sets WHERE name_key = $1",
                                    PgParams().Text(NameKey(name)));
  if (!Ok(stored)) return false;
  if (stored.Rows() == 0) return true;
  if (stored.Text(0, 1) == guid || replaceOtherSet_) return true;
  nameTaken_ = true;
  const std::string what = gx ? "GX set" : "PF set";
  return Fail(what + " \"" + name + "\" (GUID " + guid + ") would replace the stored " + what + " \"" +
              stored.Text(0, 0) + "\" (GUID " + stored.Text(0, 1) +
              "), another set of the same name (names compare without case)");
}

bool PgDatabase::WritePf(const PfSetFile& file) {
  const PfSet& s = file.set;
  if (!NameFree(false, s.name, s.guid)) return false;
  const std::string key = NameKey(s.name);
  // Only this set's own rows are removed before it is written again. Authors are shared by GUID
  // and are replaced one by one in WriteAuthorRow.
  for (const char* sql : {"DELETE FROM kplpredicted.pf_sets WHERE name_key = $1",
                          "DELETE FROM kplpredicted.author_choices WHERE kind = 'pf' AND set_key = $1",
                          "DELETE FROM kplpredicted.author_choice_combinations WHERE kind = 'pf' AND set_key = $1",
                          "DELETE FROM kplpredicted.race_corrections WHERE set_key = $1",
                          "DELETE FROM kplpredicted.spline_tables WHERE set_key = $1"}) {
    if (!Ok(conn_.Run(sql, PgParams().Text(key)))) return false;
  }
  PgParams set;
  set.Text(key).Text(s.name).Text(s.guid).Bool(s.flag).Text(s.source).Text(s.ageGroupsGuid).Bool(s.vcUsesFvcEquation);
  // ageRanges must supply the values for $8 to $13, lower then upper for each age group.
  for (const auto& range : s.ageRanges) set.Int(range[0]).Int(range[1]);
  if (!Ok(conn_.Run("INSERT INTO kplpredicted.pf_sets(name_key, name, guid, flag, source, age_groups_guid, "
                    "vc_uses_fvc_equation, age0_lower, age0_upper, age1_lower, age1_upper, age2_lower, age2_upper) "
                    "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)",
                    set)))
    return false;
  for (std::size_t i = 0; i < s.authorChoices.size(); ++i) {
    const auto& c = s.authorChoices[i];
    if (!WriteChoice("pf", key, i, c.variableNumber, c.source, c.authorNames.data(), c.authorGuids.data(), 6))
      return false;
  }
  for (std::size_t i = 0; i < s.raceCorrections.size(); ++i) {
    const auto& r = s.raceCorrections[i];
    PgParams p;
    p.Text(key).Int(static_cast<std::int64_t>(i)).Int(r.variableNumber);
    // The factors fill $4 to $7, so the INSERT needs exactly four of them.
    for (double f : r.factors) p.Double(f);
    p.Text(r.source);
    if (!Ok(conn_.Run("INSERT INTO kplpredicted.race_corrections(set_key, position, variable_number, factor1, "
                      "factor2, factor3, factor4, source) VALUES($1, $2, $3, $4, $5, $6, $7, $8)",
                      p)))
      return false;
  }
  const auto tables = WriteSplineTables(s.splineTables);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Compact output. The replace handler turns invalid UTF-8 into the replacement character
    // instead of throwing.
    const std::string text = tables[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!Ok(conn_.Run("INSERT INTO kplpredicted.spline_tables(set_key, position, description_json) "
                      "VALUES($1, $2, $3)",
                      PgParams().Text(key).Int(static_cast<std::int64_t>(i)).Text(text))))
      return false;
  }
  for (const PfAuthor& a : file.authors) {
    // PF authors store 0 or 1 for singleEquation and siUnits, never NULL.
    if (!WriteAuthorRow("pf", a.guid, a.name, a.singleEquation ? 1 : 0, a.siUnits ? 1 : 0, a.flag3, a.source,
                        a.referenceRange))
      return false;
    for (std::size_t i = 0; i < a.equations.size(); ++i) {
      const auto& q = a.equations[i];
      // Each record is stored at its index as position, with 24 texts for a PF record and 8 for a
      // GX record.
      if (!WriteRecord("pf", a.guid, i, q.variableNumber, q.kind, q.guid, q.source, q.equations.data(), 24))
        return false;
    }
  }
  return true;
}

bool PgDatabase::WriteGx(const GxSetFile& file) {
  const GxSet& s = file.set;
  if (!NameFree(true, s.name, s.guid)) return false;
  const std::string key = NameKey(s.name);
  // A GX set writes no race corrections or spline tables, so only its set row and its choices are
  // removed.
  for (const char* sql : {"DELETE FROM kplpredicted.gx_sets WHERE name_key = $1",
                          "DELETE FROM kplpredicted.author_choices WHERE kind = 'gx' AND set_key = $1",
                          "DELETE FROM kplpredicted.author_choice_combinations WHERE kind = 'gx' AND set_key = $1"}) {
    if (!Ok(conn_.Run(sql, PgParams().Text(key)))) return false;
  }
  PgParams set;
  set.Text(key).Text(s.name).Text(s.guid).Bool(s.flag).Text(s.source).Text(s.options.guid);
  // The INSERT takes 26 parameters, so flags, ageRanges and factors must supply 8 values, 3 pairs
  // and 5 values, in column order.
  for (bool flag : s.options.flags) set.Bool(flag);
  for (const auto& range : s.options.ageRanges) set.Int(range[0]).Int(range[1]);
  set.Int(s.options.mvvMethod);
  for (double f : s.options.factors) set.Double(f);
  if (!Ok(conn_.Run("INSERT INTO kplpredicted.gx_sets(name_key, name, guid, flag, source, options_guid, vco2_option, "
                    "true_gas_option, per_kilogram_option, mets_option, oxygen_pulse_option, ve_vo2_option, "
                    "ve_vco2_option, obesity_rule_off_option, age0_lower, age0_upper, age1_lower, age1_upper, "
                    "age2_lower, age2_upper, mvv_method, vco2_factor, male_bmi_limit, female_bmi_limit, gas_factor, "
                    "fev1_factor) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, "
                    "$17, $18, $19, $20, $21, $22, $23, $24, $25, $26)",
                    set)))
    return false;
  for (std::size_t i = 0; i < s.authorChoices.size(); ++i) {
    const auto& c = s.authorChoices[i];
    if (!WriteChoice("gx", key, i, c.variableNumber, c.source, c.authorNames.data(), c.authorGuids.data(), 8))
      return false;
  }
  for (const GxAuthor& a : file.authors) {
    // GX authors have no single-equation or SI-units value, so -1 stores both as NULL; their
    // records are written with record kind 0.
    if (!WriteAuthorRow("gx", a.guid, a.name, -1, -1, a.flag, a.source, a.referenceRange)) return false;
    for (std::size_t i = 0; i < a.equations.size(); ++i) {
      const auto& q = a.equations[i];
      if (!WriteRecord("gx", a.guid, i, q.variableNumber, 0, q.guid, q.source, q.equations.data(), 8)) return false;
    }
  }
  return true;
}

bool PgDatabase::WriteCatalogue(const VariableCatalogue& catalogue) {
  // The whole catalogue of this variable set is replaced; other variable sets are kept.
  if (!Ok(conn_.Run("DELETE FROM kplpredicted.variables WHERE variable_set = $1",
                    PgParams().Int(catalogue.variableSet))))
    return false;
  for (std::size_t i = 0; i < catalogue.variables.size(); ++i) {
    const auto& v = catalogue.variables[i];
    PgParams p;
    // position is the variable's index in the file, which ReadCatalogue orders by; flags are
    // stored as a JSON array.
    p.Int(catalogue.variableSet).Int(static_cast<std::int64_t>(i)).Int(v.variableNumber).Text(v.name)
        .Int(v.testType).Int(v.decimals).Text(v.unit).Text(v.conventionalUnit).Text(v.source).Text(v.text5)
        .Text(v.text6).Double(v.value1).Bool(v.flag1).Text(kplstore::ValuesJson(v)).Text(nlohmann::json(v.flags).dump());
    if (!Ok(conn_.Run("INSERT INTO kplpredicted.variables(variable_set, position, variable_number, name, test_type, "
                      "decimals, unit, conventional_unit, source, text5, text6, value1, flag1, values_json, "
                      "flags_json) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
                      p)))
      return false;
  }
  return true;
}

// Only the outermost call starts a transaction, and nested calls just count. Every read inside one
// outer scope therefore sees a single repeatable-read snapshot.
bool PgDatabase::BeginRead() {
  if (!opened_) return Fail("the store is not open");
  if (readDepth_ == 0) {
    // A connection lost between reads (a restarted server) is made again;
    // one lost within a read fails that read.
    if (!conn_.IsOpen() && !conn_.Reconnect()) return Fail("cannot read store " + path_ + ": " + conn_.Error());
    const PgResult begin = conn_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // conn_.Error() holds the BEGIN's failure, since Exec passed it through Checked.
    if (!begin.ok()) return Fail("cannot read store " + path_ + ": " + conn_.Error());
  }
  ++readDepth_;
  return true;
}

void PgDatabase::EndRead() {
  // An unmatched EndRead does nothing; only the call that brings the depth to zero commits.
  if (readDepth_ == 0) return;
  if (--readDepth_ != 0) return;
  // A read-only transaction: ending it cannot lose anything.
  (void)conn_.Exec("COMMIT");
}

std::int64_t PgDatabase::DataVersion() {
  // -1 means unknown: no connection, a failed query or a missing row.
  if (!conn_.IsOpen()) return -1;
  const PgResult r = conn_.Run("SELECT version FROM kplpredicted.data_version");
  return r.ok() && r.Rows() == 1 ? r.Int(0, 0) : -1;
}

std::vector<SetListing> PgDatabase::ListSets() {
  error_.clear();
  std::vector<SetListing> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  // ORDER BY 1 DESC puts 'pf' before 'gx' under the C collation, then each kind in name-key order;
  // the subqueries count each set's choices, read as bigint.
  const PgResult r = conn_.Run(
      "SELECT 'pf'::text COLLATE \"C\", name, guid, (SELECT count(*) FROM kplpredicted.author_choices c "
      "WHERE c.kind = 'pf' AND c.set_key = p.name_key), name_key FROM kplpredicted.pf_sets p UNION ALL "
      "SELECT 'gx'::text COLLATE \"C\", name, guid, (SELECT count(*) FROM kplpredicted.author_choices c "
      "WHERE c.kind = 'gx' AND c.set_key = g.name_key), name_key FROM kplpredicted.gx_sets g ORDER BY 1 DESC, 5");
  if (!Ok(r)) return out;
  for (int i = 0; i < r.Rows(); ++i)
    out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), static_cast<std::size_t>(r.Int(i, 3))});
  return out;
}

// Choices come in position order, and combinations are matched to them through byPosition. Both
// queries run before either is checked; Ok keeps the first failure, and callers test error_, since
// a failure also returns an empty vector.
template <class Choice>
std::vector<Choice> PgDatabase::ReadChoices(const std::string& kind, const std::string& setKey) {
  // Both tables at once, joined here by position.
  const PgResult s = conn_.Run(
      "SELECT position, variable_number, source FROM kplpredicted.author_choices WHERE kind = $1 AND set_key = $2 "
      "ORDER BY position",
      PgParams().Text(kind).Text(setKey));
  const PgResult combos = conn_.Run(
      "SELECT position, combination, author_name, author_guid FROM kplpredicted.author_choice_combinations "
      "WHERE kind = $1 AND set_key = $2",
      PgParams().Text(kind).Text(setKey));
  if (!Ok(s) || !Ok(combos)) return {};
  std::vector<Choice> out;
  std::map<std::int64_t, std::size_t> byPosition;
  for (int i = 0; i < s.Rows(); ++i) {
    Choice c;
    c.variableNumber = I32(s.Int(i, 1));
    c.source = s.Text(i, 2);
    byPosition[s.Int(i, 0)] = out.size();
    out.push_back(std::move(c));
  }
  for (int i = 0; i < combos.Rows(); ++i) {
    const auto it = byPosition.find(combos.Int(i, 0));
    const auto m = static_cast<std::size_t>(combos.Int(i, 1));
    // A combination whose position has no choice, or whose index is past the array, is dropped.
    if (it == byPosition.end()) continue;
    Choice& c = out[it->second];
    if (m >= c.authorNames.size()) continue;
    c.authorNames[m] = combos.Text(i, 2);
    c.authorGuids[m] = combos.Text(i, 3);
  }
  return out;
}

// Records are grouped by author GUID in position order, and keys remembers each one's (GUID,
// position) in the same order. The n-th key of a GUID is therefore the n-th record in that GUID's
// vector.
template <class Record>
std::map<std::string, std::vector<Record>> PgDatabase::ReadRecords(const std::string& kind) {
  std::map<std::string, std::vector<Record>> out;
  const PgResult s = conn_.Run(
      "SELECT author_guid, variable_number, record_kind, guid, source, position FROM kplpredicted.equation_records "
      "WHERE kind = $1 ORDER BY author_guid, position",
      PgParams().Text(kind));
  if (!Ok(s)) return {};
  std::vector<std::pair<std::string, std::int64_t>> keys;
  for (int i = 0; i < s.Rows(); ++i) {
    Record r;
    r.variableNumber = I32(s.Int(i, 1));
    // Only record types with a kind field take record_kind.
    if constexpr (requires { r.kind; }) r.kind = I32(s.Int(i, 2));
    r.guid = s.Text(i, 3);
    r.source = s.Text(i, 4);
    out[s.Text(i, 0)].push_back(std::move(r));
    keys.emplace_back(s.Text(i, 0), s.Int(i, 5));
  }
  // Addresses are taken once every vector has its final size.
  std::map<std::pair<std::string, std::int64_t>, Record*> byKey;
  std::map<std::string, std::size_t> next;
  // next counts per GUID, so byKey maps each key to the record pushed for it. Any push_back would
  // move the records, so the pointers are taken only here.
  for (const auto& key : keys) byKey[key] = &out[key.first][next[key.first]++];
  const PgResult texts = conn_.Run(
      "SELECT author_guid, position, text_index, text FROM kplpredicted.equation_texts WHERE kind = $1",
      PgParams().Text(kind));
  if (!Ok(texts)) return {};
  for (int i = 0; i < texts.Rows(); ++i) {
    auto it = byKey.find({texts.Text(i, 0), texts.Int(i, 1)});
    const auto index = static_cast<std::size_t>(texts.Int(i, 2));
    if (it == byKey.end()) continue;
    // Texts for a record that was not read, or with an index past its equations, are dropped.
    if (index < it->second->equations.size()) it->second->equations[index] = texts.Text(i, 3);
  }
  return out;
}

std::optional<PfSet> PgDatabase::ReadPfSet(const std::string& name) {
  error_.clear();
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  // Looked up by key, so any letter case of a stored name finds it.
  const std::string key = NameKey(name);
  const PgResult s = conn_.Run(
      "SELECT name, guid, flag, source, age_groups_guid, vc_uses_fvc_equation, age0_lower, age0_upper, age1_lower, "
      "age1_upper, age2_lower, age2_upper FROM kplpredicted.pf_sets WHERE name_key = $1",
      PgParams().Text(key));
  // A missing set returns nullopt with error_ empty, unlike a failed query, which leaves error_
  // set.
  if (!Ok(s) || s.Rows() == 0) return std::nullopt;
  PfSet set;
  set.name = s.Text(0, 0);
  set.guid = s.Text(0, 1);
  set.flag = s.Int(0, 2) != 0;
  set.source = s.Text(0, 3);
  set.ageGroupsGuid = s.Text(0, 4);
  set.vcUsesFvcEquation = s.Int(0, 5) != 0;
  // Columns 6 to 11 hold the three age groups; k = 1 reads columns 8 and 9.
  for (int k = 0; k < 3; ++k)
    set.ageRanges[static_cast<std::size_t>(k)] = {I32(s.Int(0, 6 + 2 * k)), I32(s.Int(0, 7 + 2 * k))};
  set.authorChoices = ReadChoices<PfAuthorChoice>("pf", key);
  // ReadChoices signals failure only through error_, which was cleared at the start of this read.
  if (!error_.empty()) return std::nullopt;
  const PgResult rc = conn_.Run(
      "SELECT variable_number, factor1, factor2, factor3, factor4, source FROM kplpredicted.race_corrections "
      "WHERE set_key = $1 ORDER BY position",
      PgParams().Text(key));
  if (!Ok(rc)) return std::nullopt;
  for (int i = 0; i < rc.Rows(); ++i) {
    RaceCorrection r;
    r.variableNumber = I32(rc.Int(i, 0));
    for (int k = 0; k < 4; ++k) r.factors[static_cast<std::size_t>(k)] = rc.Double(i, 1 + k);
    r.source = rc.Text(i, 5);
    set.raceCorrections.push_back(std::move(r));
  }
  const PgResult st = conn_.Run(
      "SELECT description_json FROM kplpredicted.spline_tables WHERE set_key = $1 ORDER BY position",
      PgParams().Text(key));
  if (!Ok(st)) return std::nullopt;
  nlohmann::json tables = nlohmann::json::array();
  // parse with allow_exceptions false gives a discarded value on damaged text instead of throwing.
  for (int i = 0; i < st.Rows(); ++i) tables.push_back(nlohmann::json::parse(st.Text(i, 0), nullptr, false));
  // With no stored tables, splineTables keeps its default.
  if (!tables.empty()) {
    std::vector<Problem> problems;
    auto read = ReadSplineTables(tables, "predSet.splineTables", problems);
    if (!read) {
      Fail("PF set \"" + set.name + "\": a stored spline table is damaged: " + problems.front().where + ": " +
           problems.front().what);
      return std::nullopt;
    }
    set.splineTables = std::move(*read);
  }
  return set;
}

std::optional<GxSet> PgDatabase::ReadGxSet(const std::string& name) {
  error_.clear();
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  const std::string key = NameKey(name);
  const PgResult s = conn_.Run(
      "SELECT name, guid, flag, source, options_guid, vco2_option, true_gas_option, per_kilogram_option, "
      "mets_option, oxygen_pulse_option, ve_vo2_option, ve_vco2_option, obesity_rule_off_option, age0_lower, "
      "age0_upper, age1_lower, age1_upper, age2_lower, age2_upper, mvv_method, vco2_factor, male_bmi_limit, "
      "female_bmi_limit, gas_factor, fev1_factor FROM kplpredicted.gx_sets WHERE name_key = $1",
      PgParams().Text(key));
  if (!Ok(s) || s.Rows() == 0) return std::nullopt;
  GxSet set;
  set.name = s.Text(0, 0);
  set.guid = s.Text(0, 1);
  set.flag = s.Int(0, 2) != 0;
  set.source = s.Text(0, 3);
  set.options.guid = s.Text(0, 4);
  // Columns 5 to 12 hold the eight option flags, 13 to 18 the age groups, 19 the MVV method and 20
  // to 24 the five factors, in the order WriteGx binds them.
  for (int k = 0; k < 8; ++k) set.options.flags[static_cast<std::size_t>(k)] = s.Int(0, 5 + k) != 0;
  for (int k = 0; k < 3; ++k)
    set.options.ageRanges[static_cast<std::size_t>(k)] = {I32(s.Int(0, 13 + 2 * k)), I32(s.Int(0, 14 + 2 * k))};
  set.options.mvvMethod = I32(s.Int(0, 19));
  for (int k = 0; k < 5; ++k) set.options.factors[static_cast<std::size_t>(k)] = s.Double(0, 20 + k);
  set.authorChoices = ReadChoices<GxAuthorChoice>("gx", key);
  if (!error_.empty()) return std::nullopt;
  return set;
}

std::vector<PfAuthor> PgDatabase::ReadPfAuthors() {
  error_.clear();
  std::vector<PfAuthor> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  // Records are read first and attached by GUID. Authors come in seq order, so a replaced author
  // keeps its place, and records whose GUID has no author row are not returned.
  auto records = ReadRecords<PfEquationRecord>("pf");
  if (!error_.empty()) return out;
  const PgResult s = conn_.Run(
      "SELECT guid, name, single_equation, si_units, flag, source, age_lower, age_upper, height_lower, height_upper "
      "FROM kplpredicted.authors WHERE kind = 'pf' ORDER BY seq");
  if (!Ok(s)) return out;
  for (int i = 0; i < s.Rows(); ++i) {
    PfAuthor a;
    a.guid = s.Text(i, 0);
    a.name = s.Text(i, 1);
    a.singleEquation = s.Int(i, 2) != 0;
    a.siUnits = s.Int(i, 3) != 0;
    a.flag3 = s.Int(i, 4) != 0;
    a.source = s.Text(i, 5);
    a.referenceRange = ReadRange(s, i, 6);
    if (auto it = records.find(a.guid); it != records.end()) a.equations = std::move(it->second);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<GxAuthor> PgDatabase::ReadGxAuthors() {
  error_.clear();
  std::vector<GxAuthor> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  // Same path as ReadPfAuthors: records by GUID first, then the GX authors in seq order.
  auto records = ReadRecords<GxEquationRecord>("gx");
  if (!error_.empty()) return out;
  const PgResult s = conn_.Run(
      "SELECT guid, name, flag, source, age_lower, age_upper, height_lower, height_upper FROM kplpredicted.authors "
      "WHERE kind = 'gx' ORDER BY seq");
  if (!Ok(s)) return out;
  for (int i = 0; i < s.Rows(); ++i) {
    GxAuthor a;
    a.guid = s.Text(i, 0);
    a.name = s.Text(i, 1);
    a.flag = s.Int(i, 2) != 0;
    a.source = s.Text(i, 3);
    a.referenceRange = ReadRange(s, i, 4);
    if (auto it = records.find(a.guid); it != records.end()) a.equations = std::move(it->second);
    out.push_back(std::move(a));
  }
  return out;
}

VariableCatalogue PgDatabase::ReadCatalogue(std::int32_t variableSet) {
  error_.clear();
  VariableCatalogue catalogue;
  catalogue.variableSet = variableSet;
  ReadScope scope(*this);
  if (!scope.ok()) return catalogue;
  const PgResult s = conn_.Run(
      "SELECT variable_number, name, test_type, decimals, unit, conventional_unit, source, text5, text6, value1, "
      "flag1, values_json, flags_json FROM kplpredicted.variables WHERE variable_set = $1 ORDER BY position",
      PgParams().Int(variableSet));
  if (!Ok(s)) return catalogue;
  for (int i = 0; i < s.Rows(); ++i) {
    CatalogueVariable v;
    v.variableNumber = I32(s.Int(i, 0));
    v.name = s.Text(i, 1);
    v.testType = I32(s.Int(i, 2));
    v.decimals = I32(s.Int(i, 3));
    v.unit = s.Text(i, 4);
    v.conventionalUnit = s.Text(i, 5);
    v.source = s.Text(i, 6);
    v.text5 = s.Text(i, 7);
    v.text6 = s.Text(i, 8);
    v.value1 = s.Double(i, 9);
    v.flag1 = s.Int(i, 10) != 0;
    // values_json is decoded into v by kplstore::ReadValuesJson, the counterpart of ValuesJson in
    // WriteCatalogue.
    kplstore::ReadValuesJson(s.Text(i, 11), v);
    auto flags = nlohmann::json::parse(s.Text(i, 12), nullptr, false);
    // Flags are taken only from an array of exactly three. Any other shape keeps the defaults, and
    // a non-boolean entry reads as false.
    if (flags.is_array() && flags.size() == 3)
      for (std::size_t k = 0; k < 3; ++k) v.flags[k] = flags[k].is_boolean() && flags[k].get<bool>();
    catalogue.variables.push_back(std::move(v));
  }
  return catalogue;
}

}  // namespace kplpg
