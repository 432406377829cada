/*
 * Stores predicted-set content (PF sets, GX sets, their authors and equation records, and variable
 * catalogues) in an SQLite file and reads it back. Open checks and upgrades the schema, rolling
 * back a cut-off write or running the migrations as needed, and must succeed before Import or any
 * read. Import writes every content file in one transaction through the Write helpers, which share
 * the open connection and the replaceOtherSet_ and nameTaken_ flags that Import sets. Reads run
 * inside a read transaction counted by readDepth_, so nested read scopes share one snapshot. Every
 * failure leaves its message in error_ through Fail or Ended, while the method returns false, an
 * empty value or nullopt.
 */
#include "KPLSqliteStore/StoreDatabase.h"

#include <filesystem>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

namespace kplstore {
namespace {

using kpl::platform::SqliteDb;
using kpl::platform::SqliteStatement;
using kpl::platform::SqliteTransaction;

// Migration k brings a store from schema version k to k + 1.
constexpr const char* kMigrations[] = {
    // 0 -> 1: the first layout.
    "CREATE TABLE pf_sets("
    "  name TEXT PRIMARY KEY COLLATE NOCASE, guid TEXT NOT NULL, flag INTEGER NOT NULL, source TEXT NOT NULL,"
    "  age_groups_guid TEXT NOT NULL, vc_uses_fvc_equation INTEGER NOT NULL,"
    "  age0_lower INTEGER NOT NULL, age0_upper INTEGER NOT NULL, age1_lower INTEGER NOT NULL,"
    "  age1_upper INTEGER NOT NULL, age2_lower INTEGER NOT NULL, age2_upper INTEGER NOT NULL);"
    "CREATE TABLE gx_sets("
    "  name TEXT PRIMARY KEY COLLATE NOCASE, guid TEXT NOT NULL, flag INTEGER NOT NULL, source TEXT NOT NULL,"
    "  options_guid TEXT NOT NULL, vco2_option INTEGER NOT NULL, true_gas_option INTEGER NOT NULL,"
    "  per_kilogram_option INTEGER NOT NULL, mets_option INTEGER NOT NULL, oxygen_pulse_option INTEGER NOT NULL,"
    "  ve_vo2_option INTEGER NOT NULL, ve_vco2_option INTEGER NOT NULL, obesity_rule_off_option INTEGER NOT NULL,"
    "  age0_lower INTEGER NOT NULL, age0_upper INTEGER NOT NULL, age1_lower INTEGER NOT NULL,"
    "  age1_upper INTEGER NOT NULL, age2_lower INTEGER NOT NULL, age2_upper INTEGER NOT NULL,"
    "  mvv_method INTEGER NOT NULL, vco2_factor REAL NOT NULL, male_bmi_limit REAL NOT NULL,"
    "  female_bmi_limit REAL NOT NULL, gas_factor REAL NOT NULL, fev1_factor REAL NOT NULL);"
    "CREATE TABLE author_choices("
    "  kind TEXT NOT NULL CHECK (kind IN ('pf', 'gx')), set_name TEXT NOT NULL COLLATE NOCASE,"
    "  position INTEGER NOT NULL, variable_number INTEGER NOT NULL, source TEXT NOT NULL,"
    "  PRIMARY KEY (kind, set_name, position));"
    "CREATE TABLE author_choice_combinations("
    "  kind TEXT NOT NULL, set_name TEXT NOT NULL COLLATE NOCASE, position INTEGER NOT NULL,"
    "  combination INTEGER NOT NULL, author_name TEXT NOT NULL, author_guid TEXT NOT NULL,"
    "  PRIMARY KEY (kind, set_name, position, combination));"
    "CREATE TABLE race_corrections("
    "  set_name TEXT NOT NULL COLLATE NOCASE, position INTEGER NOT NULL, variable_number INTEGER NOT NULL,"
    "  factor1 REAL NOT NULL, factor2 REAL NOT NULL, factor3 REAL NOT NULL, factor4 REAL NOT NULL,"
    "  source TEXT NOT NULL, PRIMARY KEY (set_name, position));"
    "CREATE TABLE authors("
    "  kind TEXT NOT NULL CHECK (kind IN ('pf', 'gx')), guid TEXT NOT NULL, seq INTEGER NOT NULL,"
    "  name TEXT NOT NULL, single_equation INTEGER, si_units INTEGER, flag INTEGER NOT NULL,"
    "  source TEXT NOT NULL, PRIMARY KEY (kind, guid));"
    "CREATE TABLE equation_records("
    "  kind TEXT NOT NULL, author_guid TEXT NOT NULL, position INTEGER NOT NULL,"
    "  variable_number INTEGER NOT NULL, record_kind INTEGER NOT NULL, guid TEXT NOT NULL, source TEXT NOT NULL,"
    "  PRIMARY KEY (kind, author_guid, position));"
    "CREATE TABLE equation_texts("
    "  kind TEXT NOT NULL, author_guid TEXT NOT NULL, position INTEGER NOT NULL, text_index INTEGER NOT NULL,"
    "  text TEXT NOT NULL, PRIMARY KEY (kind, author_guid, position, text_index));"
    "CREATE TABLE variables("
    "  variable_set INTEGER NOT NULL, position INTEGER NOT NULL, variable_number INTEGER NOT NULL,"
    "  name TEXT NOT NULL, test_type INTEGER NOT NULL, decimals INTEGER NOT NULL, unit TEXT NOT NULL,"
    "  conventional_unit TEXT NOT NULL, source TEXT NOT NULL, text5 TEXT NOT NULL, text6 TEXT NOT NULL,"
    "  value1 REAL NOT NULL, flag1 INTEGER NOT NULL, values_json TEXT NOT NULL, flags_json TEXT NOT NULL,"
    "  PRIMARY KEY (variable_set, position), UNIQUE (variable_set, variable_number));",
    // 1 -> 2: the reference range of an author's population, each bound
    // optional. Equation records of kinds 2 and 3 (the L and S of an LMS
    // model) need no new column.
    "ALTER TABLE authors ADD COLUMN age_lower INTEGER;"
    "ALTER TABLE authors ADD COLUMN age_upper INTEGER;"
    "ALTER TABLE authors ADD COLUMN height_lower REAL;"
    "ALTER TABLE authors ADD COLUMN height_upper REAL;",
    // 2 -> 3: the spline tables a PF set describes, each as its JSON text.
    "CREATE TABLE spline_tables("
    "  set_name TEXT NOT NULL COLLATE NOCASE, position INTEGER NOT NULL, description_json TEXT NOT NULL,"
    "  PRIMARY KEY (set_name, position));",
};
// With the three migrations above, kSchemaVersion must be 3. Adding a migration without raising
// the version, or the reverse, stops the build here.
static_assert(std::size(kMigrations) == StoreDatabase::kSchemaVersion, "one migration per schema version");

// Booleans are stored as INTEGER 0 or 1, the same form the readers test with `!= 0`.
std::int64_t B(bool b) { return b ? 1 : 0; }

// Columns `first` … `first + 3` of an author row: age_lower … height_upper.
ReferenceRange ReadRange(const SqliteStatement& s, int first) {
  // A NULL bound leaves its optional empty. This is the reverse of WriteAuthorRow, which binds
  // NULL for an absent bound, so an author read back has the same bounds it was written with.
  ReferenceRange r;
  if (!s.IsNull(first)) r.ageLower = static_cast<std::int32_t>(s.Int(first));
  if (!s.IsNull(first + 1)) r.ageUpper = static_cast<std::int32_t>(s.Int(first + 1));
  if (!s.IsNull(first + 2)) r.heightLower = s.Double(first + 2);
  if (!s.IsNull(first + 3)) r.heightUpper = s.Double(first + 3);
  return r;
}


}  // namespace

// Bounds-checked access to the migration table. With three migrations, from = 2 gives the
// spline_tables script, while 3 or a negative value gives nullptr.
const char* StoreDatabase::MigrationScript(int from) {
  return from >= 0 && from < kSchemaVersion ? kMigrations[from] : nullptr;
}

// Returns false so that callers can report and leave in one statement, as in `return Fail(...)`.
// Any earlier message in error_ is replaced.
bool StoreDatabase::Fail(std::string what) {
  error_ = std::move(what);
  return false;
}

// Opens the file, rejects anything that is not a store of this program, and brings an older schema
// up to date before returning. When it returns false, error_ starts with the "cannot open store"
// prefix and the connection is closed, except when the first open itself fails.
bool StoreDatabase::Open(const std::string& path, OpenMode mode, int busyTimeoutMs) {
  Close();
  path_ = path;
  error_.clear();
  const std::string prefix = "cannot open store " + path + ": ";
  std::error_code ec;
  // The error_code overload does not throw. A file that cannot be checked therefore counts as
  // missing, and only kCreate may go on from there.
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists && mode != OpenMode::kCreate) return Fail(prefix + "no such file");

  const auto dbMode = mode == OpenMode::kReadOnly ? SqliteDb::Mode::kReadOnly
                      : mode == OpenMode::kCreate ? SqliteDb::Mode::kReadWriteCreate
                                                  : SqliteDb::Mode::kReadWrite;
  // When a read-only open fails, it is retried only when the library reports that the read needs a
  // write. Every other failure is reported at once.
  if (!db_.Open(path, dbMode, busyTimeoutMs)) {
    if (mode != OpenMode::kReadOnly || !db_.ReadNeedsWrite()) return Fail(prefix + db_.Error());
    // A write was cut off (a killed import) and left its journal. A writer's
    // first read rolls it back; then the file reads as before that write.
    SqliteDb writer;
    // The rollback only counts when the writer really got write access. A connection that opened
    // but fell back to read-only cannot have rolled the journal back.
    const bool rolledBack = writer.Open(path, SqliteDb::Mode::kReadWrite, busyTimeoutMs) && !writer.IsReadOnly();
    writer.Close();
    if (!rolledBack || !db_.Open(path, dbMode, busyTimeoutMs)) {
      return Fail(prefix + "a write to it was cut off, and rolling it back needs write access to the file and its "
                           "folder: run 'kplpredicted store list --store " + path + "' as a user who has it");
    }
  }
  // Taken from the connection and not from the mode, because a kExisting open of a file without
  // write permission can still come back read-only.
  readOnly_ = db_.IsReadOnly();

  // A file without a readable user_version is treated as version -1.
  const int version = db_.UserVersion().value_or(-1);
  if (version > kSchemaVersion) {
    Close();
    return Fail(prefix + "its schema version " + std::to_string(version) + " is newer than this program's (" +
                std::to_string(kSchemaVersion) + ")");
  }
  {
    // A version-0 file is ours only when it is empty; a later one has our
    // tables (a settings file has a version too).
    auto foreign = db_.Prepare(version == 0 ? "SELECT count(*) FROM sqlite_master"
                                            : "SELECT count(*) = 0 FROM sqlite_master WHERE name = 'pf_sets'");
    if (!foreign.Step()) {
      const std::string why = db_.Error();
      Close();
      return Fail(prefix + why);
    }
    if (foreign.Int(0) != 0) {
      Close();
      return Fail(prefix + "it is an SQLite database but not a predicted-set store");
    }
    // An empty version-0 file is accepted only by kCreate, whose Migrate below then builds every
    // table in it.
    if (version == 0 && mode != OpenMode::kCreate) {
      Close();
      return Fail(prefix + "it is empty, not a predicted-set store");
    }
  }
  if (version < kSchemaVersion) {
    // Version 0 cannot reach this branch, because an empty file opened without kCreate was already
    // rejected above. The recursive Open runs after the writer's own Open has migrated the file,
    // so on the second pass version equals kSchemaVersion and this branch is skipped.
    if (readOnly_ && mode == OpenMode::kReadOnly && version > 0) {
      // A store of an earlier version that a reader meets first: a writer
      // brings it up to date, then it is read as asked.
      Close();
      StoreDatabase writer;
      // Opening with kExisting performs the migration itself. A writer that comes back read-only
      // fails its own Open at the read-only check, so the condition holds only after a real
      // upgrade.
      if (writer.Open(path, OpenMode::kExisting, busyTimeoutMs) && !writer.readOnly_) {
        writer.Close();
        return Open(path, mode, busyTimeoutMs);
      }
      return Fail(prefix + "its schema needs an update, which needs write access to the file and its folder: run "
                           "'kplpredicted store list --store " + path + "' as a user who has it");
    }
    if (readOnly_) {
      Close();
      return Fail(prefix + "its schema needs an update, and the file is read-only");
    }
    // Migrate leaves its own message in error_. It is kept and passed to Fail with the open
    // prefix, so the caller sees one combined message.
    if (!Migrate(version)) {
      const std::string why = error_;
      Close();
      return Fail(prefix + why);
    }
  }
  return true;
}

// The cached BEGIN and COMMIT statements are dropped before the connection closes, since they
// belong to it. The depth is reset so that the next BeginRead on a reopened file issues a fresh
// BEGIN. error_ is kept, so Open's failure paths can still report after Close.
void StoreDatabase::Close() {
  beginRead_ = {};
  endRead_ = {};
  db_.Close();
  readOnly_ = false;
  readDepth_ = 0;
}

// True only when the statement ran to its end. Otherwise the first error wins: an earlier message
// in error_ is kept, then the database error is used, and "read failed" when the database gives
// none.
bool StoreDatabase::Ended(const SqliteStatement& statement) {
  if (statement.Done()) return true;
  if (error_.empty()) error_ = db_.Error().empty() ? std::string("read failed") : db_.Error();
  return false;
}

// Only the outermost call issues BEGIN. For example, a read that calls another read moves the
// depth from 1 to 2 without a second BEGIN, which SQLite would reject inside an open transaction.
// The statement is prepared on first use and reused afterwards.
bool StoreDatabase::BeginRead() {
  if (readDepth_ == 0) {
    if (!beginRead_.ok()) beginRead_ = db_.Prepare("BEGIN");
    // On failure the depth stays where it was, so the failed BEGIN is not counted.
    if (!db_.Run(beginRead_)) return Fail(db_.Error());
  }
  ++readDepth_;
  return true;
}

// Calls made at depth 0 are ignored. Only the call that brings the depth back to 0 commits.
void StoreDatabase::EndRead() {
  if (readDepth_ == 0) return;
  if (--readDepth_ != 0) return;
  // A read-only transaction: ending it cannot lose anything.
  if (!endRead_.ok()) endRead_ = db_.Prepare("COMMIT");
  (void)db_.Run(endRead_);
}


// Runs under a write transaction, so two processes that open the same old store at once cannot
// both apply the same migration.
bool StoreDatabase::Migrate(int from) {
  SqliteTransaction transaction(db_);
  if (!transaction.ok()) return Fail(db_.Error());
  // Read again under the write lock: another process may have migrated meanwhile.
  const int version = db_.UserVersion().value_or(-1);
  // Starts from the version read under the lock. For example, from = 1 runs kMigrations[1] (the
  // new authors columns) and kMigrations[2] (spline_tables). If another process already moved the
  // file to 2, only kMigrations[2] runs.
  for (int v = version; v < kSchemaVersion; ++v) {
    if (!db_.Exec(kMigrations[v])) return Fail("schema update " + std::to_string(v) + ": " + db_.Error());
  }
  // Another process finished the upgrade before this one got the lock. Nothing was executed, so
  // the version is not written again and nothing is committed.
  if (version != from && version >= kSchemaVersion) return true;
  // The version is written in the same transaction as the schema changes, so a cut-off upgrade
  // leaves both the schema and the version as they were.
  if (!db_.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion))) return Fail(db_.Error());
  if (!transaction.Commit()) return Fail(db_.Error());
  return true;
}

// All files are written in one transaction, and any failure returns before Commit, so an import is
// never committed half done. replaceOtherSet_ is read by NameFree. nameTaken_ is reset here so
// that, after a failure, the caller can tell a name clash from other errors.
bool StoreDatabase::Import(const std::vector<ContentFile>& files, bool replaceOtherSet) {
  error_.clear();
  nameTaken_ = false;
  replaceOtherSet_ = replaceOtherSet;
  if (!IsOpen()) return Fail("the store is not open");
  if (readOnly_) return Fail("store " + path_ + " is read-only");
  SqliteTransaction transaction(db_);
  if (!transaction.ok()) return Fail("cannot write store " + path_ + ": " + db_.Error());
  for (const ContentFile& file : files) {
    bool ok = false;
    // Each content file is one of three alternatives, and the last branch takes the variable
    // catalogue.
    if (const auto* pf = std::get_if<PfSetFile>(&file)) {
      ok = WritePf(*pf);
    } else if (const auto* gx = std::get_if<GxSetFile>(&file)) {
      ok = WriteGx(*gx);
    } else {
      ok = WriteCatalogue(std::get<VariableCatalogue>(file));
    }
    if (!ok) {
      // The Write helpers return false without a message when an SQLite step fails, so the
      // database error stands in. NameFree sets its own message, which is kept.
      if (error_.empty()) error_ = db_.Error();
      return Fail("cannot write store " + path_ + ": " + error_);
    }
  }
  if (!transaction.Commit()) return Fail("cannot write store " + path_ + ": " + db_.Error());
  return true;
}

// Replaces one author, together with all of its equation records and texts. The caller must write
// the author's records after this call, because the old ones are deleted here. A negative
// singleEquation or siUnits is stored as NULL, which is how GX authors, who pass -1, get those
// columns empty.
bool StoreDatabase::WriteAuthorRow(const std::string& kind, const std::string& guid, const std::string& name,
                                   int singleEquation, int siUnits, bool flag, const std::string& source,
                                   const ReferenceRange& range) {
  // An author replaced by GUID keeps its place in the catalogue.
  auto seq = db_.Prepare("SELECT seq FROM authors WHERE kind = ?1 AND guid = ?2");
  seq.Bind(1, kind).Bind(2, guid);
  std::int64_t position = 0;
  if (seq.Step()) {
    position = seq.Int(0);
  } else {
    // The next sequence number is taken over both kinds, because the query has no kind filter.
    // Stored seqs 1 to 5 give 6, and an empty table gives 1.
    auto next = db_.Prepare("SELECT coalesce(max(seq), 0) + 1 FROM authors");
    if (!next.Step()) return false;
    position = next.Int(0);
  }
  // The texts and records are deleted along with the author row, so equations the new content no
  // longer has do not linger under the author's GUID.
  for (const char* sql : {"DELETE FROM equation_texts WHERE kind = ?1 AND author_guid = ?2",
                          "DELETE FROM equation_records WHERE kind = ?1 AND author_guid = ?2",
                          "DELETE FROM authors WHERE kind = ?1 AND guid = ?2"}) {
    if (!db_.Prepare(sql).Bind(1, kind).Bind(2, guid).Run()) return false;
  }
  auto insert = db_.Prepare(
      "INSERT INTO authors(kind, guid, seq, name, single_equation, si_units, flag, source, age_lower, age_upper, "
      "height_lower, height_upper) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  insert.Bind(1, kind).Bind(2, guid).Bind(3, position).Bind(4, name);
  if (singleEquation < 0) insert.BindNull(5); else insert.Bind(5, std::int64_t{singleEquation});
  if (siUnits < 0) insert.BindNull(6); else insert.Bind(6, std::int64_t{siUnits});
  insert.Bind(7, B(flag)).Bind(8, source);
  if (range.ageLower) insert.Bind(9, std::int64_t{*range.ageLower}); else insert.BindNull(9);
  if (range.ageUpper) insert.Bind(10, std::int64_t{*range.ageUpper}); else insert.BindNull(10);
  if (range.heightLower) insert.Bind(11, *range.heightLower); else insert.BindNull(11);
  if (range.heightUpper) insert.Bind(12, *range.heightUpper); else insert.BindNull(12);
  return insert.Run();
}

// Writes one author-choice row and its combination rows, indexed 0 to combinations - 1. `names`
// and `guids` must each hold at least `combinations` entries. PF sets pass 6 and GX sets pass 8.
bool StoreDatabase::WriteChoice(const std::string& kind, const std::string& set, std::size_t position,
                                std::int32_t variable, const std::string& source, const std::string* names,
                                const std::string* guids, int combinations) {
  const auto pos = static_cast<std::int64_t>(position);
  if (!db_.Prepare("INSERT INTO author_choices(kind, set_name, position, variable_number, source) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)")
           .Bind(1, kind).Bind(2, set).Bind(3, pos).Bind(4, std::int64_t{variable}).Bind(5, source).Run())
    return false;
  auto combo = db_.Prepare(
      "INSERT INTO author_choice_combinations(kind, set_name, position, combination, author_name, author_guid) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  for (int m = 0; m < combinations; ++m) {
    // The prepared insert is reused for every combination, so it is reset before it is bound
    // again.
    combo.Reset();
    if (!combo.Bind(1, kind).Bind(2, set).Bind(3, pos).Bind(4, std::int64_t{m}).Bind(5, names[m]).Bind(6, guids[m]).Run())
      return false;
  }
  return true;
}

// Writes one equation record and its non-empty texts. text_index keeps each text's slot in the
// array, so ReadRecords puts it back at the same index. PF passes 24 texts, GX passes 8.
bool StoreDatabase::WriteRecord(const std::string& kind, const std::string& author, std::size_t position,
                                std::int32_t variable, std::int32_t recordKind, const std::string& guid,
                                const std::string& source, const std::string* texts, int count) {
  const auto pos = static_cast<std::int64_t>(position);
  if (!db_.Prepare("INSERT INTO equation_records(kind, author_guid, position, variable_number, record_kind, guid, "
                   "source) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
           .Bind(1, kind).Bind(2, author).Bind(3, pos).Bind(4, std::int64_t{variable})
           .Bind(5, std::int64_t{recordKind}).Bind(6, guid).Bind(7, source).Run())
    return false;
  auto text = db_.Prepare(
      "INSERT INTO equation_texts(kind, author_guid, position, text_index, text) VALUES(?1, ?2, ?3, ?4, ?5)");
  for (int i = 0; i < count; ++i) {
    if (texts[i].empty()) continue;  // an absent text reads back empty
    text.Reset();
    if (!text.Bind(1, kind).Bind(2, author).Bind(3, pos).Bind(4, std::int64_t{i}).Bind(5, texts[i]).Run()) return false;
  }
  return true;
}

// Checks whether a set may take `name`. The name column compares without case, so "Abc" also finds
// a stored "ABC". A match with the same GUID counts as an update of that set, and one with another
// GUID is accepted only when replaceOtherSet_ is set. A failed lookup returns false with error_
// left empty for Import to fill.
bool StoreDatabase::NameFree(bool gx, const std::string& name, const std::string& guid) {
  auto stored = db_.Prepare(gx ? "SELECT name, guid FROM gx_sets WHERE name = ?1"
                               : "SELECT name, guid FROM pf_sets WHERE name = ?1");
  if (!stored.Bind(1, name).Step()) return stored.Done();
  if (stored.Text(1) == guid || replaceOtherSet_) return true;
  nameTaken_ = true;
  const std::string what = gx ? "GX set" : "PF set";
  return Fail(what + " \"" + name + "\" (GUID " + guid + ") would replace the stored " + what + " \"" + stored.Text(0) +
              "\" (GUID " + stored.Text(1) + "), another set of the same name (names compare without case)");
}

bool StoreDatabase::WritePf(const PfSetFile& file) {
  const PfSet& s = file.set;
  if (!NameFree(false, s.name, s.guid)) return false;
  // These deletes also compare without case, so a stored set whose name differs only in case is
  // removed with its choices, race corrections and spline tables. Authors are not deleted, because
  // they are keyed by GUID and replaced one by one below.
  for (const char* sql : {"DELETE FROM pf_sets WHERE name = ?1",
                          "DELETE FROM author_choices WHERE kind = 'pf' AND set_name = ?1",
                          "DELETE FROM author_choice_combinations WHERE kind = 'pf' AND set_name = ?1",
                          "DELETE FROM race_corrections WHERE set_name = ?1",
                          "DELETE FROM spline_tables WHERE set_name = ?1"}) {
    if (!db_.Prepare(sql).Bind(1, s.name).Run()) return false;
  }
  auto set = db_.Prepare(
      "INSERT INTO pf_sets(name, guid, flag, source, age_groups_guid, vc_uses_fvc_equation, age0_lower, age0_upper, "
      "age1_lower, age1_upper, age2_lower, age2_upper) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  set.Bind(1, s.name).Bind(2, s.guid).Bind(3, B(s.flag)).Bind(4, s.source).Bind(5, s.ageGroupsGuid)
      .Bind(6, B(s.vcUsesFvcEquation));
  // The three age groups fill the parameter pairs (7, 8), (9, 10) and (11, 12), in the same column
  // order that ReadPfSet reads from 6 to 11.
  for (int k = 0; k < 3; ++k) {
    set.Bind(7 + 2 * k, std::int64_t{s.ageRanges[static_cast<std::size_t>(k)][0]});
    set.Bind(8 + 2 * k, std::int64_t{s.ageRanges[static_cast<std::size_t>(k)][1]});
  }
  if (!set.Run()) return false;
  for (std::size_t i = 0; i < s.authorChoices.size(); ++i) {
    const auto& c = s.authorChoices[i];
    // The vector index becomes the stored position, which ReadChoices orders by. A reloaded set
    // therefore keeps its choices in the same order.
    if (!WriteChoice("pf", s.name, i, c.variableNumber, c.source, c.authorNames.data(), c.authorGuids.data(), 6))
      return false;
  }
  auto rc = db_.Prepare(
      "INSERT INTO race_corrections(set_name, position, variable_number, factor1, factor2, factor3, factor4, source) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (std::size_t i = 0; i < s.raceCorrections.size(); ++i) {
    const auto& r = s.raceCorrections[i];
    rc.Reset();
    rc.Bind(1, s.name).Bind(2, static_cast<std::int64_t>(i)).Bind(3, std::int64_t{r.variableNumber});
    for (int k = 0; k < 4; ++k) rc.Bind(4 + k, r.factors[static_cast<std::size_t>(k)]);
    if (!rc.Bind(8, r.source).Run()) return false;
  }
  // Each spline table is stored as compact JSON text. The replace error handler puts U+FFFD in
  // place of invalid UTF-8 instead of throwing from dump.
  const auto tables = WriteSplineTables(s.splineTables);
  auto st = db_.Prepare("INSERT INTO spline_tables(set_name, position, description_json) VALUES(?1, ?2, ?3)");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    st.Reset();
    const std::string text = tables[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!st.Bind(1, s.name).Bind(2, static_cast<std::int64_t>(i)).Bind(3, text).Run()) return false;
  }
  for (const PfAuthor& a : file.authors) {
    // The PF author's flag3 is stored in the shared flag column, and ReadPfAuthors reads it back
    // into flag3.
    if (!WriteAuthorRow("pf", a.guid, a.name, a.singleEquation ? 1 : 0, a.siUnits ? 1 : 0, a.flag3, a.source,
                        a.referenceRange))
      return false;
    for (std::size_t i = 0; i < a.equations.size(); ++i) {
      const auto& q = a.equations[i];
      // The record's own kind goes to record_kind, so kinds 2 and 3 (the L and S of an LMS model)
      // keep their meaning after a reload.
      if (!WriteRecord("pf", a.guid, i, q.variableNumber, q.kind, q.guid, q.source, q.equations.data(), 24))
        return false;
    }
  }
  return true;
}

// A GX set has the same name rule and choice layout as a PF set, with its options as one row. It
// has no race corrections or spline tables.
bool StoreDatabase::WriteGx(const GxSetFile& file) {
  const GxSet& s = file.set;
  if (!NameFree(true, s.name, s.guid)) return false;
  for (const char* sql : {"DELETE FROM gx_sets WHERE name = ?1",
                          "DELETE FROM author_choices WHERE kind = 'gx' AND set_name = ?1",
                          "DELETE FROM author_choice_combinations WHERE kind = 'gx' AND set_name = ?1"}) {
    if (!db_.Prepare(sql).Bind(1, s.name).Run()) return false;
  }
  auto set = db_.Prepare(
      "INSERT INTO gx_sets(name, guid, flag, source, options_guid, vco2_option, true_gas_option, "
      "per_kilogram_option, mets_option, oxygen_pulse_option, ve_vo2_option, ve_vco2_option, "
      "obesity_rule_off_option, age0_lower, age0_upper, age1_lower, age1_upper, age2_lower, age2_upper, mvv_method, "
      "vco2_factor, male_bmi_limit, female_bmi_limit, gas_factor, fev1_factor) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)");
  set.Bind(1, s.name).Bind(2, s.guid).Bind(3, B(s.flag)).Bind(4, s.source).Bind(5, s.options.guid);
  // The eight option flags fill parameters 6 to 13, the age pairs fill 14 to 19, the MVV method
  // fills 20 and the five factors fill 21 to 25. ReadGxSet reads the same values from columns 5 to
  // 24.
  for (int k = 0; k < 8; ++k) set.Bind(6 + k, B(s.options.flags[static_cast<std::size_t>(k)]));
  for (int k = 0; k < 3; ++k) {
    set.Bind(14 + 2 * k, std::int64_t{s.options.ageRanges[static_cast<std::size_t>(k)][0]});
    set.Bind(15 + 2 * k, std::int64_t{s.options.ageRanges[static_cast<std::size_t>(k)][1]});
  }
  set.Bind(20, std::int64_t{s.options.mvvMethod});
  for (int k = 0; k < 5; ++k) set.Bind(21 + k, s.options.factors[static_cast<std::size_t>(k)]);
  if (!set.Run()) return false;
  for (std::size_t i = 0; i < s.authorChoices.size(); ++i) {
    const auto& c = s.authorChoices[i];
    if (!WriteChoice("gx", s.name, i, c.variableNumber, c.source, c.authorNames.data(), c.authorGuids.data(), 8))
      return false;
  }
  for (const GxAuthor& a : file.authors) {
    // GX authors have no single_equation or si_units, so -1 stores both as NULL. Their records get
    // record_kind 0.
    if (!WriteAuthorRow("gx", a.guid, a.name, -1, -1, a.flag, a.source, a.referenceRange)) return false;
    for (std::size_t i = 0; i < a.equations.size(); ++i) {
      const auto& q = a.equations[i];
      if (!WriteRecord("gx", a.guid, i, q.variableNumber, 0, q.guid, q.source, q.equations.data(), 8)) return false;
    }
  }
  return true;
}

// Replaces the whole catalogue of one variable set. The UNIQUE (variable_set, variable_number) key
// makes the insert fail on a duplicate variable number, and that failure fails the whole import.
bool StoreDatabase::WriteCatalogue(const VariableCatalogue& catalogue) {
  if (!db_.Prepare("DELETE FROM variables WHERE variable_set = ?1").Bind(1, std::int64_t{catalogue.variableSet}).Run())
    return false;
  auto insert = db_.Prepare(
      "INSERT INTO variables(variable_set, position, variable_number, name, test_type, decimals, unit, "
      "conventional_unit, source, text5, text6, value1, flag1, values_json, flags_json) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  for (std::size_t i = 0; i < catalogue.variables.size(); ++i) {
    const auto& v = catalogue.variables[i];
    insert.Reset();
    insert.Bind(1, std::int64_t{catalogue.variableSet}).Bind(2, static_cast<std::int64_t>(i))
        .Bind(3, std::int64_t{v.variableNumber}).Bind(4, v.name).Bind(5, std::int64_t{v.testType})
        .Bind(6, std::int64_t{v.decimals}).Bind(7, v.unit).Bind(8, v.conventionalUnit).Bind(9, v.source)
        .Bind(10, v.text5).Bind(11, v.text6).Bind(12, v.value1).Bind(13, B(v.flag1))
        .Bind(14, ValuesJson(v)).Bind(15, nlohmann::json(v.flags).dump());
    if (!insert.Run()) return false;
  }
  return true;
}

// SQLite changes this value when another connection commits to the file, so comparing two readings
// shows whether the store changed in between. A failed query gives -1.
std::int64_t StoreDatabase::DataVersion() {
  auto s = db_.Prepare("PRAGMA data_version");
  return s.Step() ? s.Int(0) : -1;
}

// Lists PF sets first and then GX sets, each with its number of author choices. ORDER BY 1 DESC
// sorts 'pf' before 'gx', then by name. After a read error the list is cleared, so an empty result
// is told apart from an empty store by error_.
std::vector<SetListing> StoreDatabase::ListSets() {
  error_.clear();
  std::vector<SetListing> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  auto s = db_.Prepare(
      "SELECT 'pf', name, guid, (SELECT count(*) FROM author_choices c WHERE c.kind = 'pf' AND c.set_name = p.name) "
      "FROM pf_sets p UNION ALL "
      "SELECT 'gx', name, guid, (SELECT count(*) FROM author_choices c WHERE c.kind = 'gx' AND c.set_name = g.name) "
      "FROM gx_sets g ORDER BY 1 DESC, 2");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), static_cast<std::size_t>(s.Int(3))});
  if (!Ended(s)) out.clear();
  return out;
}

template <class Choice>
std::vector<Choice> StoreDatabase::ReadChoices(const std::string& kind, const std::string& set) {
  std::vector<Choice> out;
  auto s = db_.Prepare(
      "SELECT position, variable_number, source FROM author_choices WHERE kind = ?1 AND set_name = ?2 "
      "ORDER BY position");
  s.Bind(1, kind).Bind(2, set);
  auto combos = db_.Prepare(
      "SELECT combination, author_name, author_guid FROM author_choice_combinations "
      "WHERE kind = ?1 AND set_name = ?2 AND position = ?3");
  while (s.Step()) {
    Choice c;
    c.variableNumber = static_cast<std::int32_t>(s.Int(1));
    c.source = s.Text(2);
    combos.Reset();
    combos.Bind(1, kind).Bind(2, set).Bind(3, s.Int(0));
    while (combos.Step()) {
      const auto m = static_cast<std::size_t>(combos.Int(0));
      if (m >= c.authorNames.size()) continue;
      c.authorNames[m] = combos.Text(1);
      c.authorGuids[m] = combos.Text(2);
    }
    if (!Ended(combos)) return {};
    out.push_back(std::move(c));
  }
  if (!Ended(s)) return {};
  return out;
}

template <class Record>
std::map<std::string, std::vector<Record>> StoreDatabase::ReadRecords(const std::string& kind) {
  // Two queries for every record of a kind, joined here by (author, position):
  // a load reads hundreds of records, one query each would dominate its time.
  std::map<std::string, std::vector<Record>> out;
  std::vector<std::pair<std::string, std::int64_t>> keys;
  // Ordered by author and position, so each author's vector is in position order and `keys` lists
  // the records in the same order as they were appended.
  auto s = db_.Prepare(
      "SELECT author_guid, variable_number, record_kind, guid, source, position FROM equation_records "
      "WHERE kind = ?1 ORDER BY author_guid, position");
  s.Bind(1, kind);
  while (s.Step()) {
    Record r;
    r.variableNumber = static_cast<std::int32_t>(s.Int(1));
    // The kind is set only for a record type that has a kind member. For any other type, the
    // record_kind column is not used.
    if constexpr (requires { r.kind; }) r.kind = static_cast<std::int32_t>(s.Int(2));
    r.guid = s.Text(3);
    r.source = s.Text(4);
    out[s.Text(0)].push_back(std::move(r));
    keys.emplace_back(s.Text(0), s.Int(5));
  }
  if (!Ended(s)) return {};
  // Addresses are taken once every vector has its final size.
  std::map<std::pair<std::string, std::int64_t>, Record*> byKey;
  std::map<std::string, std::size_t> next;
  // `next` counts records per author to find each record's slot. For example, keys (A, 0), (A, 1),
  // (B, 0) map to out[A][0], out[A][1] and out[B][0]. The pointers are taken only now because
  // push_back may move a vector's elements.
  for (const auto& key : keys) byKey[key] = &out[key.first][next[key.first]++];
  auto texts = db_.Prepare("SELECT author_guid, position, text_index, text FROM equation_texts WHERE kind = ?1");
  texts.Bind(1, kind);
  while (texts.Step()) {
    auto it = byKey.find({texts.Text(0), texts.Int(1)});
    const auto index = static_cast<std::size_t>(texts.Int(2));
    // Texts that have no matching record, or whose index lies beyond the record's equations array,
    // are ignored.
    if (it == byKey.end()) continue;
    if (index < it->second->equations.size()) it->second->equations[index] = texts.Text(3);
  }
  if (!Ended(texts)) return {};
  return out;
}

// Looks up a PF set by name, without case, and returns it with the name as stored. A missing set
// gives nullopt with error_ empty, while a read error gives nullopt with error_ set, so callers
// tell the two apart by error_.
std::optional<PfSet> StoreDatabase::ReadPfSet(const std::string& name) {
  error_.clear();
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  auto s = db_.Prepare(
      "SELECT name, guid, flag, source, age_groups_guid, vc_uses_fvc_equation, age0_lower, age0_upper, age1_lower, "
      "age1_upper, age2_lower, age2_upper FROM pf_sets WHERE name = ?1");
  if (!s.Bind(1, name).Step()) {
    (void)Ended(s);
    return std::nullopt;
  }
  PfSet set;
  set.name = s.Text(0);
  set.guid = s.Text(1);
  set.flag = s.Int(2) != 0;
  set.source = s.Text(3);
  set.ageGroupsGuid = s.Text(4);
  set.vcUsesFvcEquation = s.Int(5) != 0;
  // The three age groups come from columns 6 to 11 in pairs, mirroring parameters 7 to 12 of
  // WritePf.
  for (int k = 0; k < 3; ++k) {
    set.ageRanges[static_cast<std::size_t>(k)] = {static_cast<std::int32_t>(s.Int(6 + 2 * k)),
                                                  static_cast<std::int32_t>(s.Int(7 + 2 * k))};
  }
  set.authorChoices = ReadChoices<PfAuthorChoice>("pf", set.name);
  if (!error_.empty()) return std::nullopt;
  auto rc = db_.Prepare(
      "SELECT variable_number, factor1, factor2, factor3, factor4, source FROM race_corrections "
      "WHERE set_name = ?1 ORDER BY position");
  rc.Bind(1, set.name);
  while (rc.Step()) {
    RaceCorrection r;
    r.variableNumber = static_cast<std::int32_t>(rc.Int(0));
    for (int k = 0; k < 4; ++k) r.factors[static_cast<std::size_t>(k)] = rc.Double(1 + k);
    r.source = rc.Text(5);
    set.raceCorrections.push_back(std::move(r));
  }
  if (!Ended(rc)) return std::nullopt;
  auto st = db_.Prepare("SELECT description_json FROM spline_tables WHERE set_name = ?1 ORDER BY position");
  st.Bind(1, set.name);
  nlohmann::json tables = nlohmann::json::array();
  while (st.Step()) tables.push_back(nlohmann::json::parse(st.Text(0), nullptr, false));
  if (!Ended(st)) return std::nullopt;
  // A set without stored spline tables keeps the default value. Otherwise the first problem found
  // is reported, and the whole set is refused.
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

// Reads a GX set by name, without case, with the same nullopt and error_ rules as ReadPfSet.
std::optional<GxSet> StoreDatabase::ReadGxSet(const std::string& name) {
  error_.clear();
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  auto s = db_.Prepare(
      "SELECT name, guid, flag, source, options_guid, vco2_option, true_gas_option, per_kilogram_option, "
      "mets_option, oxygen_pulse_option, ve_vo2_option, ve_vco2_option, obesity_rule_off_option, age0_lower, "
      "age0_upper, age1_lower, age1_upper, age2_lower, age2_upper, mvv_method, vco2_factor, male_bmi_limit, "
      "female_bmi_limit, gas_factor, fev1_factor FROM gx_sets WHERE name = ?1");
  if (!s.Bind(1, name).Step()) {
    (void)Ended(s);
    return std::nullopt;
  }
  GxSet set;
  set.name = s.Text(0);
  set.guid = s.Text(1);
  set.flag = s.Int(2) != 0;
  set.source = s.Text(3);
  set.options.guid = s.Text(4);
  // Flags come from columns 5 to 12, age pairs from 13 to 18, the MVV method from 19 and the
  // factors from 20 to 24. These are WriteGx's parameter numbers minus one, because columns count
  // from 0.
  for (int k = 0; k < 8; ++k) set.options.flags[static_cast<std::size_t>(k)] = s.Int(5 + k) != 0;
  for (int k = 0; k < 3; ++k) {
    set.options.ageRanges[static_cast<std::size_t>(k)] = {static_cast<std::int32_t>(s.Int(13 + 2 * k)),
                                                          static_cast<std::int32_t>(s.Int(14 + 2 * k))};
  }
  set.options.mvvMethod = static_cast<std::int32_t>(s.Int(19));
  for (int k = 0; k < 5; ++k) set.options.factors[static_cast<std::size_t>(k)] = s.Double(20 + k);
  set.authorChoices = ReadChoices<GxAuthorChoice>("gx", set.name);
  if (!error_.empty()) return std::nullopt;
  return set;
}

// Returns every PF author in seq order, which is the catalogue order that WriteAuthorRow keeps
// across replacements. All records are read first in one pass. An author with no records gets an
// empty equations list, and records whose GUID has no author row are dropped.
std::vector<PfAuthor> StoreDatabase::ReadPfAuthors() {
  error_.clear();
  std::vector<PfAuthor> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  auto records = ReadRecords<PfEquationRecord>("pf");
  if (!error_.empty()) return out;
  auto s = db_.Prepare(
      "SELECT guid, name, single_equation, si_units, flag, source, age_lower, age_upper, height_lower, height_upper "
      "FROM authors WHERE kind = 'pf' ORDER BY seq");
  while (s.Step()) {
    PfAuthor a;
    a.guid = s.Text(0);
    a.name = s.Text(1);
    a.singleEquation = s.Int(2) != 0;
    a.siUnits = s.Int(3) != 0;
    a.flag3 = s.Int(4) != 0;
    a.source = s.Text(5);
    a.referenceRange = ReadRange(s, 6);
    if (auto it = records.find(a.guid); it != records.end()) a.equations = std::move(it->second);
    out.push_back(std::move(a));
  }
  // A failure at any stage gives an empty list with error_ set, never a partial one.
  if (!Ended(s) || !error_.empty()) out.clear();
  return out;
}

// The GX counterpart of ReadPfAuthors, with the same ordering, record joining and failure rules.
std::vector<GxAuthor> StoreDatabase::ReadGxAuthors() {
  error_.clear();
  std::vector<GxAuthor> out;
  ReadScope scope(*this);
  if (!scope.ok()) return out;
  auto records = ReadRecords<GxEquationRecord>("gx");
  if (!error_.empty()) return out;
  auto s = db_.Prepare(
      "SELECT guid, name, flag, source, age_lower, age_upper, height_lower, height_upper FROM authors "
      "WHERE kind = 'gx' ORDER BY seq");
  while (s.Step()) {
    GxAuthor a;
    a.guid = s.Text(0);
    a.name = s.Text(1);
    a.flag = s.Int(2) != 0;
    a.source = s.Text(3);
    a.referenceRange = ReadRange(s, 4);
    if (auto it = records.find(a.guid); it != records.end()) a.equations = std::move(it->second);
    out.push_back(std::move(a));
  }
  if (!Ended(s) || !error_.empty()) out.clear();
  return out;
}

// The returned catalogue always carries the asked-for variable set. Its variables are in stored
// position order, and the list is emptied on a read error, so callers must check error_ to tell
// that from an empty set.
VariableCatalogue StoreDatabase::ReadCatalogue(std::int32_t variableSet) {
  error_.clear();
  VariableCatalogue catalogue;
  catalogue.variableSet = variableSet;
  ReadScope scope(*this);
  if (!scope.ok()) return catalogue;
  auto s = db_.Prepare(
      "SELECT variable_number, name, test_type, decimals, unit, conventional_unit, source, text5, text6, value1, "
      "flag1, values_json, flags_json FROM variables WHERE variable_set = ?1 ORDER BY position");
  s.Bind(1, std::int64_t{variableSet});
  while (s.Step()) {
    CatalogueVariable v;
    v.variableNumber = static_cast<std::int32_t>(s.Int(0));
    v.name = s.Text(1);
    v.testType = static_cast<std::int32_t>(s.Int(2));
    v.decimals = static_cast<std::int32_t>(s.Int(3));
    v.unit = s.Text(4);
    v.conventionalUnit = s.Text(5);
    v.source = s.Text(6);
    v.text5 = s.Text(7);
    v.text6 = s.Text(8);
    v.value1 = s.Double(9);
    v.flag1 = s.Int(10) != 0;
    ReadValuesJson(s.Text(11), v);
    // Only an array of exactly three elements replaces the flags. A non-boolean element reads as
    // false, and any other JSON leaves the flags at their defaults.
    auto flags = nlohmann::json::parse(s.Text(12), nullptr, false);
    if (flags.is_array() && flags.size() == 3)
      for (std::size_t k = 0; k < 3; ++k) v.flags[k] = flags[k].is_boolean() && flags[k].get<bool>();
    catalogue.variables.push_back(std::move(v));
  }
  if (!Ended(s)) catalogue.variables.clear();
  return catalogue;
}

}  // namespace kplstore
