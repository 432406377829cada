// kplpredicted store init / list / export / import / check, run as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "KPLPlatform/SqliteDb.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// Fixture: each test gets its own temporary folder, and the store path inside it has a space, so
// every path handed to the command line must pass through ShellQuote.
class StoreCommand : public ::testing::Test {
 protected:
  // The store option goes after the caller's arguments, so args may end with a subcommand's own
  // options; args is not quoted here, which leaves callers to quote the paths they embed.
  ProgramRun Run(const std::string& args) {
    return RunProgram(ShellQuote(KPL_CLI) + " store " + args + " --store " + ShellQuote(store_));
  }
  // dir_ must stay declared before store_: members are built in declaration order, and store_
  // calls dir_.File during construction.
  TempDir dir_;
  std::string store_ = dir_.File("lab store.db");
};

TEST_F(StoreCommand, InitCreatesTheDefaultStoreOnceAndChecksClean) {
  auto init = Run("init");
  ASSERT_EQ(init.status, 0) << init.err;
  // A second plain init must exit 1 with the hint about --force, and the forced one after it must
  // succeed over the existing file.
  auto again = Run("init");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists; use --force to replace it"), std::string::npos) << again.err;
  EXPECT_EQ(Run("init --force").status, 0);

  // A folder in the way: the reason is the file system's, not "Success".
  const std::string folder = dir_.File("folder.db");
  // A non-empty subfolder makes the path a directory that init --force cannot replace; the last
  // check confirms the refused init leaves the folder and its contents in place.
  std::filesystem::create_directories(folder + "/inside");
  // RunProgram is called directly because Run always targets store_, not this folder.
  auto blocked = RunProgram(ShellQuote(KPL_CLI) + " store init --force --store " + ShellQuote(folder));
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("cannot create store " + folder + ": "), std::string::npos) << blocked.err;
  EXPECT_EQ(blocked.err.find("Success"), std::string::npos) << blocked.err;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));

  // Each listed line is the kind, two spaces and the set name, so these prefixes pin both the
  // shipped sets and the column layout.
  auto list = Run("list");
  EXPECT_EQ(list.status, 0);
  for (const char* set : {"pf  Default", "pf  GLI 2012", "gx  Default"})
    EXPECT_NE(list.out.find(set), std::string::npos) << list.out;

  auto check = Run("check");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("no problems"), std::string::npos);
}

TEST_F(StoreCommand, ExportImportRoundTripAndRefusedImportsChangeNothing) {
  ASSERT_EQ(Run("init").status, 0);
  const std::string exported = dir_.File("gli.json");
  ASSERT_EQ(Run("export 'GLI 2012' -o " + ShellQuote(exported)).status, 0);
  const std::string before = TempDir::Read(store_);
  auto imported = Run("import " + ShellQuote(exported));
  EXPECT_EQ(imported.status, 0) << imported.err;

  // Rename the set and break one equation and one GUID: nothing is written.
  std::string text = TempDir::Read(exported);
  // The 10 is the length of "\"GLI 2012\"" (eight characters plus two quotes); only the first
  // occurrence is renamed.
  text.replace(text.find("\"GLI 2012\""), 10, "\"Broken\"");
  const auto eq = text.find("EXP(");
  // Adding one "(" to the first EXP( leaves the formula unbalanced, which is why the error names
  // the first equation slot, raceGroup0.male[0].
  text.replace(eq, 4, "EXP((");
  dir_.Write("broken.json", text);
  // The store's bytes are compared whole after the refusal, so any partial write, even a
  // rolled-back one that changes a page, would show.
  const std::string stored = TempDir::Read(store_);
  auto refused = Run("import " + ShellQuote(dir_.File("broken.json")));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("broken.json: authors[0].equations[0].equations.raceGroup0.male[0]: equation does not parse"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(TempDir::Read(store_), stored);
  EXPECT_EQ(Run("list").out.find("Broken"), std::string::npos);

  // An equation that parses but fails once the calculator wraps it: refused
  // at import with its set, author, variable and record, the store untouched.
  text = TempDir::Read(exported);
  // rfind looks backwards from the first EXP( for the quote that opens its JSON string; start is
  // the first character of the formula, and the replace runs up to the closing quote, so the whole
  // formula is swapped.
  const auto start = text.rfind('"', text.find("EXP(")) + 1;
  // The replacement is balanced, 255 "(" then 255 ")", so it gets past the parse check that
  // refused broken.json and fails only at the later calculation stage.
  text.replace(start, text.find('"', start) - start, std::string(255, '(') + "HEIGHTCM" + std::string(255, ')'));
  dir_.Write("deep.json", text);
  auto deep = Run("import " + ShellQuote(dir_.File("deep.json")));
  EXPECT_EQ(deep.status, 1);
  // The expected text stops after "variable " so the check holds whatever the variable number and
  // the rest of the message are.
  EXPECT_NE(deep.err.find("deep.json: authors[0].equations[0].equations.raceGroup0.male[0]: PF set \"GLI 2012\", "
                          "author \"GLI 2012 (Quanjer)\", variable "),
            std::string::npos)
      << deep.err;
  EXPECT_NE(deep.err.find("the equation fails: formula nested too deeply for a sample patient (age"),
            std::string::npos)
      << deep.err;
  EXPECT_EQ(TempDir::Read(store_), stored);

  // An unknown set name must fail with status 1 and name the set in the error.
  auto unknown = Run("export Nowhere -o -");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("Unknown Predicted Set: Nowhere."), std::string::npos);
}

// The shipped "GLI Global" carries its three tables through an export and an
// import unchanged.
TEST_F(StoreCommand, GliGlobalExportsImportsAndExportsTheSame) {
  ASSERT_EQ(Run("init").status, 0);
  const std::string first = dir_.File("global-1.json");
  const std::string second = dir_.File("global-2.json");
  // Exporting, importing the file back over the same set and exporting again must give
  // byte-identical files, so the import loses nothing the export writes.
  ASSERT_EQ(Run("export 'GLI Global' -o " + ShellQuote(first)).status, 0);
  const auto imported = Run("import " + ShellQuote(first));
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_EQ(Run("export 'GLI Global' -o " + ShellQuote(second)).status, 0);
  const std::string text = TempDir::Read(first);
  EXPECT_EQ(TempDir::Read(second), text);
  EXPECT_EQ(nlohmann::json::parse(text)["predSet"]["splineTables"].size(), 3u);
  // The check is pointed at the source tree's Cfg folder, where the table files these sets name
  // are looked for.
  const auto check = Run("check --cfg " + ShellQuote(std::string(KPL_SOURCE_DIR) + "/data/Cfg"));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// A set that describes a table of its own (GLI Global 2022 FEV1): imported,
// computed from the table's row, exported unchanged, and checked.
TEST_F(StoreCommand, ASetCarriesItsOwnSplineTable) {
  ASSERT_EQ(Run("init").status, 0);
  // The same author GUID links the author choices to the author record below; if they differed the
  // choice would name no author.
  const std::string author = "{11111111-2222-3333-4444-555555555555}";
  // Unused slots still carry three empty strings per sex, matching the shape of the used ones.
  const nlohmann::json none = {{"male", {"", "", ""}}, {"female", {"", "", ""}}};
  // Only raceGroup0 gets formulas, and only in each sex's first slot; the other groups reuse none.
  const auto groups = [&](const std::string& male, const std::string& female) {
    return nlohmann::json{{"raceGroup0", {{"male", {male, "", ""}}, {"female", {female, "", ""}}}},
                          {"raceGroup1", none}, {"raceGroup2", none}, {"raceGroup3", none}};
  };
  const nlohmann::json set = {
      {"format", "kplpredicted-predset"},
      {"version", 1},
      {"kind", "pf"},
      {"predSet",
       {{"name", "Global Test"},
        {"guid", "{AAAAAAAA-0000-0000-0000-000000000001}"},
        {"ageGroups",
         {{"guid", "{AAAAAAAA-0000-0000-0000-000000000002}"},
          {"vcUsesFvcEquation", false},
          {"ageRanges", {{3, 95}, {-1, -1}, {-1, -1}}}}},
        {"authorChoices",
         {{{"variableNumber", 4},
           {"authorNames", {{"male", {"G", "", ""}}, {"female", {"G", "", ""}}}},
           {"authorGuids", {{"male", {author, "", ""}}, {"female", {author, "", ""}}}}}}},
        {"raceCorrections", nlohmann::json::array()},
        {"splineTables",
         {{{"name", "GLI Global 2022"},
           {"file", "GLIGlobal2022.cfg"},
           {"tokenPrefix", "GLIG_"},
           {"ages", {3, 95}},
           {"columnLimit", 20},
           {"variables",
            {{{"mToken", "GLIG_M_SPLINE_FEV1"},
              {"sToken", "GLIG_S_SPLINE_FEV1"},
              {"columns", {{"male", {2, 3, 4}}, {"female", {5, 6, 7}}}}}}}}}}}},
      {"authors",
       {{{"name", "G"},
         {"guid", author},
         {"equations",
          {{{"variableNumber", 4}, {"kind", 0}, {"guid", "{AAAAAAAA-0000-0000-0000-000000000003}"},
            {"equations", groups("EXP(-11.399108+2.462664*LN(HEIGHTCM)-0.011394*LN(AGE)+GLIG_M_SPLINE_FEV1)",
                                   "EXP(-10.901689+2.385928*LN(HEIGHTCM)-0.076386*LN(AGE)+GLIG_M_SPLINE_FEV1)")}},
           {{"variableNumber", 4}, {"kind", 1}, {"guid", "{AAAAAAAA-0000-0000-0000-000000000004}"},
            {"equations", groups("0.5", "0.45")}}}}}}}};
  // dir_.Write returns the written path, so the file is made and quoted in one step; dump(2)
  // indents as an export does.
  auto imported = Run("import " + ShellQuote(dir_.Write("global.json", set.dump(2))));
  ASSERT_EQ(imported.status, 0) << imported.err;

  const std::string first = dir_.File("first.json");
  const std::string second = dir_.File("second.json");
  ASSERT_EQ(Run("export 'Global Test' -o " + ShellQuote(first)).status, 0);
  ASSERT_EQ(Run("import " + ShellQuote(first)).status, 0);
  ASSERT_EQ(Run("export 'Global Test' -o " + ShellQuote(second)).status, 0);
  EXPECT_EQ(TempDir::Read(first), TempDir::Read(second));
  // The pattern includes the space after the colon, which depends on the export being indented
  // like dump(2).
  EXPECT_NE(TempDir::Read(first).find("\"tokenPrefix\": \"GLIG_\""), std::string::npos);

  // A man of 40 and 175 cm: the paper's form with the age-40 row's Mspline
  // (0.0662960102378776) as "%f" writes it. The visit keeps the height in
  // inches with one decimal: 68.9 in.
  auto visit = nlohmann::json::parse(TempDir::Read(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json"));
  visit["predSetName"] = "Global Test";
  visit["age"] = 40;
  visit["height"] = 175;
  // Erasing the birth date leaves the given age of 40 as the only age in the visit.
  visit["patient"].erase("birthDate");
  const auto run = RunProgram(ShellQuote(KPL_CLI) + " calculate " + ShellQuote(dir_.Write("visit.json", visit.dump())) +
                              " --type pf --json --settings " + ShellQuote(dir_.File("settings.db")) + " --store " +
                              ShellQuote(store_));
  // Parsing with exceptions off turns invalid output into a non-object, so the assertion below
  // prints the program's output and errors instead of the test throwing.
  const auto out = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(out.is_object()) << run.out << run.err;
  // Worked through: 68.9 in × 2.54 = 175.006 cm, ln = 5.16482; -11.399108 + 12.719216 - 0.042031 +
  // 0.066296 = 1.344373, and exp gives about 3.836, so the tolerance is about 3.8e-6.
  const double expected = std::exp(-11.399108 + 2.462664 * std::log(68.9 * 2.54) - 0.011394 * std::log(40.0) + 0.066296);
  bool found = false;
  // Only variable 4 is checked; found makes sure a row for it was produced at all.
  for (const auto& row : out["pf"]) {
    if (row["variable"] != 4) continue;
    found = true;
    EXPECT_NEAR(row["predicted"].get<double>(), expected, 1e-6 * expected) << row;
  }
  EXPECT_TRUE(found) << run.out;
  // Batch workers share the set's tables: the same value for each visit.
  visit["id"] = "A";
  std::string lines = visit.dump() + "\n";
  visit["id"] = "B";
  lines += visit.dump() + "\n";
  const auto batch = RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(dir_.Write("visits.jsonl", lines)) +
                                 " --jobs 1 --type pf --format jsonl --settings " + ShellQuote(dir_.File("settings.db")) +
                                " --store " + ShellQuote(store_));
  // Each output line is parsed alone; exactly one variable-4 row per visit is expected, two in
  // all, each with the same predicted value.
  std::size_t rows = 0;
  std::istringstream batchOut(batch.out);
  for (std::string line; std::getline(batchOut, line);) {
    const auto row = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(row.is_object()) << line << batch.err;
    if (row["variable"] != 4) continue;
    ++rows;
    EXPECT_NEAR(row["predicted"].get<double>(), expected, 1e-6 * expected) << row;
  }
  EXPECT_EQ(rows, 2u) << batch.out << batch.err;

  auto clean = Run("check");
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  // dir_.File("") names the temporary folder, which holds no GLIGlobal2022.cfg, so the check must
  // fail and report the missing file on standard output.
  auto noFile = Run("check --cfg " + ShellQuote(dir_.File("")));
  EXPECT_EQ(noFile.status, 1);
  EXPECT_NE(noFile.out.find("PF set \"Global Test\": the spline table \"GLI Global 2022\" has no file GLIGlobal2022.cfg"),
            std::string::npos)
      << noFile.out;

  // An equation naming a token the set's table does not provide.
  {
    // The database is edited inside its own block so that db goes out of scope before the command
    // below opens the store.
    kpl::platform::SqliteDb db;
    ASSERT_TRUE(db.Open(store_, kpl::platform::SqliteDb::Mode::kReadWrite, 1000));
    // The FVC token belongs to no table this set describes (its only variable lists the FEV1
    // tokens), so check must report the equation.
    ASSERT_TRUE(db.Exec("UPDATE equation_texts SET text = replace(text, 'GLIG_M_SPLINE_FEV1', 'GLIG_M_SPLINE_FVC')"));
  }
  auto check = Run("check");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("PF set \"Global Test\", author \"G\", variable 4: the spline token GLIG_M_SPLINE_FVC is in "
                           "no table of the set"),
            std::string::npos)
      << check.out;
}

TEST_F(StoreCommand, AFileThatIsNotAStoreIsAClearError) {
  // Plain text written at the store's own path, so Run aims at it unchanged.
  dir_.Write("lab store.db", "just text\n");
  // Each of these must fail on the non-store file; import reads an empty input, so its failure
  // comes from the store.
  for (const char* command : {"list", "check", "import /dev/null"}) {
    auto run = Run(command);
    EXPECT_NE(run.status, 0) << command;
  }
  auto list = Run("list");
  EXPECT_NE(list.err.find("cannot open store " + store_ + ": file is not a database"), std::string::npos) << list.err;
  // None of the failed commands may rewrite or truncate the file.
  EXPECT_EQ(TempDir::Read(store_), "just text\n");

  // A settings file given as the store is another SQLite file, left as it is.
  const std::string settings = dir_.File("settings.db");
  // Showing the settings first makes the settings file exist before it is offered as a store.
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " settings show --settings " + ShellQuote(settings)).status, 0);
  const std::string before = TempDir::Read(settings);
  for (const std::string& command :
       {std::string("list"), "import " + ShellQuote(std::string(KPL_SOURCE_DIR) + "/data/store/pf-default.json")}) {
    auto run = RunProgram(ShellQuote(KPL_CLI) + " store " + command + " --store " + ShellQuote(settings));
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_NE(run.err.find("it is an SQLite database but not a predicted-set store"), std::string::npos) << run.err;
  }
  // Both refusals must leave the settings file byte for byte as it was.
  EXPECT_EQ(TempDir::Read(settings), before);
}

TEST_F(StoreCommand, AnExportOverTheStoreIsRefusedBeforeItIsWritten) {
  ASSERT_EQ(Run("init").status, 0);
  const std::string before = TempDir::Read(store_);
  // A symbolic link and a hard link reach the same file under other names.
  std::filesystem::create_symlink(store_, dir_.File("symlink.db"));
  std::filesystem::create_hard_link(store_, dir_.File("hardlink.db"));
  for (const std::string& output :
       {store_, dir_.File("symlink.db"), dir_.File("hardlink.db"), dir_.File("./lab store.db")}) {
    auto run = Run("export Default -o " + ShellQuote(output));
    EXPECT_EQ(run.status, 1) << output;
    // The error echoes the output path as given and the store path as configured.
    EXPECT_NE(run.err.find("the output " + output + " is the store " + store_ + "; nothing was written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(TempDir::Read(store_), before) << output;
  }
}

// "default" and "Default" are one name: a set of another GUID takes it only when asked.
TEST_F(StoreCommand, ASetOfAnotherGuidReplacesOneOfTheSameNameOnlyWhenAsked) {
  ASSERT_EQ(Run("init").status, 0);
  const std::string exported = dir_.File("default.json");
  ASSERT_EQ(Run("export Default -o " + ShellQuote(exported)).status, 0);
  auto file = nlohmann::json::parse(TempDir::Read(exported));
  // The shipped set's GUID is kept to check that the refusal names both GUIDs.
  const std::string stored = file["predSet"]["guid"];
  const std::string other = "{0F0F0F0F-1111-2222-3333-444444444444}";
  // Only the letter case of the name differs from the stored "Default", together with a new GUID.
  file["predSet"]["name"] = "default";
  file["predSet"]["guid"] = other;
  dir_.Write("other.json", file.dump());
  const std::string before = TempDir::Read(store_);

  auto refused = Run("import " + ShellQuote(dir_.File("other.json")));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("PF set \"default\" (GUID " + other +
                             ") would replace the stored PF set \"Default\" (GUID " + stored + ")"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("nothing was imported (--replace replaces that set)"), std::string::npos) << refused.err;
  EXPECT_EQ(TempDir::Read(store_), before);

  auto replaced = Run("import --replace " + ShellQuote(dir_.File("other.json")));
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  const auto list = Run("list").out;
  // The trailing spaces after the names keep a longer name from matching; the old "Default" must
  // be gone after the replace.
  EXPECT_NE(list.find("pf  default "), std::string::npos) << list;
  EXPECT_NE(list.find(other), std::string::npos) << list;
  EXPECT_EQ(list.find("pf  Default "), std::string::npos) << list;
}

// An import killed midway leaves its journal and some of its pages in the
// file: the next reader rolls it back and reads the store as it was, and a
// new store made over it does not get the old pages played back into it.
TEST_F(StoreCommand, AWriteCutOffMidwayIsRolledBack) {
  // Forks a child that starts a write and exits without committing, leaving the store's journal
  // behind.
  const auto cutOffAWrite = [this] {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      kpl::platform::SqliteDb db;
      // cache_size = 1 makes the changed pages spill into the file before commit, and BEGIN
      // IMMEDIATE takes the write lock first, so both the journal and some rewritten pages are on
      // disk.
      const bool written = db.Open(store_, kpl::platform::SqliteDb::Mode::kReadWrite, 1000) &&
                           db.Exec("PRAGMA cache_size = 1; BEGIN IMMEDIATE;"
                                   "UPDATE equation_texts SET text = text || ' '; DELETE FROM pf_sets;");
      // _exit skips destructors and exit handlers, so the connection is never closed and nothing
      // is rolled back.
      _exit(written ? 0 : 1);  // dies inside the transaction
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited normally with 0, meaning both the open and the statements
    // succeeded before it stopped.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The journal left next to the store is what the next reader must roll back.
    ASSERT_TRUE(std::filesystem::exists(store_ + "-journal"));
  };
  ASSERT_EQ(Run("init").status, 0);
  const std::string listed = Run("list").out;
  cutOffAWrite();
  // A reader who may not write the file says what to run.
  if (geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv")) {
    // Others get read and search rights on the folder, so uid 65534 can reach the store but cannot
    // write the file or the folder.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    auto refused = RunProgram("setpriv --reuid=65534 --regid=65534 --clear-groups " + ShellQuote(KPL_CLI) +
                              " store list --store " + ShellQuote(store_));
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.err.find("a write to it was cut off, and rolling it back needs write access to the file and its "
                               "folder: run 'kplpredicted store list --store " + store_ + "' as a user who has it"),
              std::string::npos)
        << refused.err;
  }
  // The owner can write, so this read rolls the journal back: the listing matches the one taken
  // before the cut, the journal is removed, and check passes.
  auto list = Run("list");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, listed);
  EXPECT_FALSE(std::filesystem::exists(store_ + "-journal"));
  EXPECT_EQ(Run("check").status, 0);

  ASSERT_EQ(Run("export Default -o " + ShellQuote(dir_.File("default.json"))).status, 0);
  auto file = nlohmann::json::parse(TempDir::Read(dir_.File("default.json")));
  // A new name and GUID make this a second set, so the later listing shows whether any trace of it
  // came back.
  file["predSet"]["name"] = "Lab";
  file["predSet"]["guid"] = "{0F0F0F0F-1111-2222-3333-444444444444}";
  dir_.Write("lab.json", file.dump());
  ASSERT_EQ(Run("import " + ShellQuote(dir_.File("lab.json"))).status, 0);
  cutOffAWrite();
  // init --force is run over a file that still has a journal; the listing afterwards equals the
  // fresh one, without "Lab", so the old pages were not played into the new store.
  ASSERT_EQ(Run("init --force").status, 0);
  auto check = Run("check");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(Run("list").out, listed);
}

// A store of the previous schema version, as an earlier program left it: a
// calculation brings it up to date; a reader who may not write it is told
// what to run, and the file stays as it was.
TEST_F(StoreCommand, AStoreOfAnEarlierSchemaIsUpdatedByItsFirstReader) {
  ASSERT_EQ(Run("init").status, 0);
  const auto makeEarlier = [&] {
    // Without "GLI Global", whose tables need the new schema.
    const std::string ofGlobal = "IN (SELECT author_guid FROM author_choice_combinations WHERE set_name = 'GLI Global')";
    // After removing the set, the spline table is dropped and user_version set to 2, which is the
    // form of the earlier schema this test starts from.
    const std::string sql = "DELETE FROM equation_texts WHERE author_guid " + ofGlobal +
                            "; DELETE FROM equation_records WHERE author_guid " + ofGlobal +
                            "; DELETE FROM authors WHERE guid " + ofGlobal +
                            "; DELETE FROM author_choice_combinations WHERE set_name = 'GLI Global'"
                            "; DELETE FROM author_choices WHERE set_name = 'GLI Global'"
                            "; DELETE FROM pf_sets WHERE name = 'GLI Global'"
                            "; DROP TABLE spline_tables; PRAGMA user_version = 2";
    // This step needs the sqlite3 shell on the PATH; a nonzero exit stops the test.
    ASSERT_EQ(std::system(("sqlite3 " + ShellQuote(store_) + " " + ShellQuote(sql)).c_str()), 0);
  };
  const std::string visit = std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json";
  const std::string calculate = ShellQuote(KPL_CLI) + " calculate " + ShellQuote(visit) + " --store " +
                                ShellQuote(store_) + " --settings " + ShellQuote(dir_.File("settings.db"));
  makeEarlier();
  if (geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv")) {
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    // The store's bytes are taken before the refused read to show it changed nothing.
    const std::string before = TempDir::Read(store_);
    auto refused = RunProgram("setpriv --reuid=65534 --regid=65534 --clear-groups " + ShellQuote(KPL_CLI) +
                              " store list --store " + ShellQuote(store_));
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.err.find("its schema needs an update, which needs write access to the file and its folder: "
                               "run 'kplpredicted store list --store " + store_ + "' as a user who has it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(TempDir::Read(store_), before);
  }
  // The owner's calculation updates the schema and still computes results, and check then finds
  // the updated store sound.
  const auto run = RunProgram(calculate);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("FEV1"), std::string::npos);
  EXPECT_EQ(Run("check").status, 0);
}

TEST_F(StoreCommand, AChangeSavedWithoutItsConfirmationSaysSo) {
  // /dev/full accepts opens but fails every write with "No space left on device", which is used to
  // make the confirmation fail.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ASSERT_EQ(Run("init").status, 0);
  ASSERT_EQ(Run("export Default -o " + ShellQuote(dir_.File("default.json"))).status, 0);
  for (const std::string& args : {std::string("init --force"), "import " + ShellQuote(dir_.File("default.json"))}) {
    // The brace group sends the command's standard output to /dev/full while its errors still
    // reach the test.
    auto run = RunProgram("{ " + ShellQuote(KPL_CLI) + " store " + args + " --store " + ShellQuote(store_) +
                          " >/dev/full; }");
    // Status 3 sets this case apart from the 1 of a refused command: the change was saved, only
    // the message failed.
    EXPECT_EQ(run.status, 3) << args;
    EXPECT_NE(run.err.find("saved; the confirmation could not be written: No space left on device"),
              std::string::npos)
        << args << ": " << run.err;
    // The output failure must be reported once, not again by a generic message.
    EXPECT_EQ(run.err.find("cannot write the output"), std::string::npos) << "said once: " << run.err;
  }
  // Both changes must have reached the store whole despite the failed confirmation.
  EXPECT_EQ(Run("check").status, 0);
}

}  // namespace
