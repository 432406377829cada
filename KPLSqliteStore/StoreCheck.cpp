/*
 * Checks a store's content the way the calculators use it and collects one line of text per
 * problem found. The path-taking StoreCheck opens the file twice, as a raw StoreDatabase and as a
 * KPLSqliteStore, and hands both to the second overload. That overload runs a PF pass and then a
 * GX pass. Each pass reads the variable catalogue and the set list from the database and parses
 * every author's equation texts. It then loads each set and its authors through the store to
 * confirm that each chosen author has an equation. For PF sets it also checks spline tokens and
 * table files, and with a trial it evaluates each equation for a sample patient. The calculators'
 * assertion reports are captured into the same list for the whole run.
 */
#include "KPLSqliteStore/StoreCheck.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <variant>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "KPLSqliteStore/StoreDatabase.h"

namespace kplstore {
namespace {

// Callers pass 1 or 2; any value other than 1 names female.
const char* SexName(int sex) { return sex == 1 ? "male" : "female"; }

// Every equation text of every author of a kind parses.
template <class Authors>
void CheckTexts(const Authors& authors, bool gx, const FormulaChecker& checker, std::vector<std::string>& problems,
                const std::vector<KPLSplineTableDescription>& splineTables = {}) {
  // CheckEquation returns an empty string for a text that parses. Any other result is prefixed
  // with the kind, the author and the variable number. PF texts are checked against the given
  // spline tables, and GX texts against none.
  for (const auto& a : authors)
    for (const auto& q : a.equations)
      for (const auto& text : q.equations)
        if (auto p = CheckEquation(text, gx, checker, splineTables); !p.empty())
          problems.push_back(std::string(gx ? "GX" : "PF") + " author " + a.name + ", variable " +
                             std::to_string(q.variableNumber) + ": " + p);
}

// Both loads must succeed before BuildSelectedAuthors can pair the set's choices with the authors,
// so the first failure ends the check of this set with one line.
void CheckGxSet(const KPLContentStore& store, const std::string& name, const std::set<std::int32_t>& catalogue,
                std::vector<std::string>& problems) {
  const std::string where = "GX set \"" + name + "\"";
  KPLGXPredSet set;
  set.name = name;
  KPLGXPredAuthorsCollection authors;
  if (const auto r = store.Load(&set); r != KPLDataStore::DS_LOAD_OK) {
    problems.push_back(where + " cannot be loaded (" + KPLDataStore::LoadResultText(r) + ")");
    return;
  }
  if (const auto r = store.Load(&authors, 1); r != KPLDataStore::DS_LOAD_OK) {
    problems.push_back(where + ": its authors cannot be loaded (" + KPLDataStore::LoadResultText(r) + ")");
    return;
  }
  KPLGXPredSelectedAuthorsCollection selected;
  selected.BuildSelectedAuthors(&set, &authors);
  for (const auto& choice : set.authorChoices.Items()) {
    if (!catalogue.count(choice.variableNumber))
      problems.push_back(where + ": variable " + std::to_string(choice.variableNumber) + " is not in the catalogue");
    for (int sex = 1; sex <= 2; ++sex)
      for (int ag = 0; ag < 4; ++ag) {
        // The chosen author GUIDs are laid out by sex, then by four age groups; female, age group
        // 2 gives slot 4*1+2 = 6. An empty GUID means no author was chosen there, so no equation
        // is expected.
        if (choice.authorGuids[static_cast<std::size_t>(4 * (sex - 1) + ag)].empty()) continue;
        const auto* entry = selected.Find(choice.variableNumber, sex, ag);
        if (!entry || entry->equation.empty())
          problems.push_back(KplFormat("%s: variable %d, %s, age group %d: no equation", where.c_str(),
                                       choice.variableNumber, SexName(sex), ag));
      }
  }
}

// Follows CheckGxSet, with three age groups per sex. An equation is required for each of the four
// race groups.
void CheckPfSet(const KPLContentStore& store, const std::string& name, const std::set<std::int32_t>& catalogue,
                std::vector<std::string>& problems) {
  const std::string where = "PF set \"" + name + "\"";
  KPLPredSet set;
  set.name = name;
  KPLPredAuthorsCollection authors;
  if (const auto r = store.Load(&set); r != KPLDataStore::DS_LOAD_OK) {
    problems.push_back(where + " cannot be loaded (" + KPLDataStore::LoadResultText(r) + ")");
    return;
  }
  if (const auto r = store.Load(&authors, 1); r != KPLDataStore::DS_LOAD_OK) {
    problems.push_back(where + ": its authors cannot be loaded (" + KPLDataStore::LoadResultText(r) + ")");
    return;
  }
  KPLPredSelectedAuthorsCollection selected;
  selected.BuildSelectedAuthors(&set, &authors);
  for (const auto& choice : set.authorChoices.Items()) {
    if (!catalogue.count(choice.variableNumber))
      problems.push_back(where + ": variable " + std::to_string(choice.variableNumber) + " is not in the catalogue");
    for (int sex = 1; sex <= 2; ++sex)
      for (int ag = 0; ag < 3; ++ag) {
        // The slot is 3*(sex-1)+ag; female, age group 1 gives 4.
        if (choice.authorGuids[static_cast<std::size_t>(3 * (sex - 1) + ag)].empty()) continue;
        const auto* entry = selected.Find(choice.variableNumber, 0, sex, ag);
        // The break keeps the report to at most one line per sex and age group, naming the first
        // race that lacks an equation. A missing entry is reported as race 1.
        for (int race : {1, 2, 3, 4}) {
          if (!entry || entry->EquationForRace(race).empty()) {
            problems.push_back(KplFormat("%s: variable %d, %s, age group %d, race %d: no predicted-value equation",
                                         where.c_str(), choice.variableNumber, SexName(sex), ag, race));
            break;
          }
        }
      }
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A PF record holds 24 texts: four race groups of six slots each, ordered by sex and then by age
// group. Race group 2, female, age group 1 is 6*2+3*1+1 = 16.
void TryPf(const PfSetFile& file, const EquationTrial& trial, std::vector<Problem>& problems) {
  const PfSet& set = file.set;
  const auto tables = SplineTableList(set.splineTables);
  for (std::size_t a = 0; a < file.authors.size(); ++a) {
    const PfAuthor& author = file.authors[a];
    for (std::size_t q = 0; q < author.equations.size(); ++q) {
      const PfEquationRecord& record = author.equations[q];
      for (int g = 0; g < 4; ++g)
        for (int sex = 1; sex <= 2; ++sex)
          for (int ag = 0; ag < 3; ++ag) {
            const int index = 6 * g + 3 * (sex - 1) + ag;
            std::string_view text = record.equations[static_cast<std::size_t>(index)];
            // Blank or whitespace-only texts mean no equation for the group and are not tried.
            if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
            // "Caucasian" asks for the race-1 text of the same group.
            if (KplEqualsIgnoringCase(text, "Caucasian")) text = record.equations[static_cast<std::size_t>(index - 6 * g)];
            // index - 6*g is the same sex and age slot in race group 0; index 16 falls back to 4.
            // When that text is empty or is itself "Caucasian", there is nothing to evaluate.
            if (text.empty() || KplEqualsIgnoringCase(text, "Caucasian")) continue;
            EquationSample sample;
            sample.variableNumber = record.variableNumber;
            sample.kind = record.kind;
            sample.sex = sex;
            sample.race = g + 1;
            sample.ageGroup = ag;
            sample.lowerAge = set.ageRanges[static_cast<std::size_t>(ag)][0];
            sample.upperAge = set.ageRanges[static_cast<std::size_t>(ag)][1];
            sample.authorSI = author.siUnits;
            sample.splineTables = tables;
            // Race factors apply only to predicted-value records. The loop does not stop at a
            // match, so if several corrections name the variable, the last one wins.
            if (record.kind == 0)
              for (const auto& c : set.raceCorrections)
                if (c.variableNumber == record.variableNumber) sample.raceFactor = c.factors[static_cast<std::size_t>(g)];
            const std::string why = trial(text, sample);
            if (why.empty()) continue;
            // The path follows the record layout. The message gives the zero-based race group g,
            // while the sample carries g + 1.
            problems.push_back(
                {"authors[" + std::to_string(a) + "].equations[" + std::to_string(q) + "].equations.raceGroup" +
                     std::to_string(g) + "." + SexName(sex) + "[" + std::to_string(ag) + "]",
                 "PF set " + Quoted(set.name) + ", author " + Quoted(author.name) + ", variable " +
                     std::to_string(record.variableNumber) + ", record " + record.guid +
                     (record.kind == 0 ? " (predicted value)" : " (SD)") +
                     KplFormat(", %s, age group %d, race group %d: the equation fails: ", SexName(sex), ag, g) + why});
          }
    }
  }
}

// Each GX record is tried for two sexes and four age groups, with GxDeclaredIndex mapping a sex
// and age group to the text's slot.
void TryGx(const GxSetFile& file, const EquationTrial& trial, std::vector<Problem>& problems) {
  const GxSet& set = file.set;
  for (std::size_t a = 0; a < file.authors.size(); ++a) {
    const GxAuthor& author = file.authors[a];
    for (std::size_t q = 0; q < author.equations.size(); ++q) {
      const GxEquationRecord& record = author.equations[q];
      for (int sex = 1; sex <= 2; ++sex)
        for (int ag = 0; ag < 4; ++ag) {
          const std::string& text = record.equations[static_cast<std::size_t>(GxDeclaredIndex(sex, ag))];
          if (text.find_first_not_of(" \t") == std::string::npos) continue;
          EquationSample sample;
          sample.gx = true;
          sample.variableNumber = record.variableNumber;
          sample.sex = sex;
          sample.ageGroup = ag;
          sample.ruleGroup = ag == 3;
          // Age group 3 is the rule group and takes no range from ageRanges, so its sample keeps
          // the -1 bounds that mean none.
          if (ag < 3) {
            sample.lowerAge = set.options.ageRanges[static_cast<std::size_t>(ag)][0];
            sample.upperAge = set.options.ageRanges[static_cast<std::size_t>(ag)][1];
          }
          sample.pediatricLower = set.options.ageRanges[0][0];
          const std::string why = trial(text, sample);
          if (why.empty()) continue;
          problems.push_back({"authors[" + std::to_string(a) + "].equations[" + std::to_string(q) + "].equations." +
                                  SexName(sex) + "[" + std::to_string(ag) + "]",
                              "GX set " + Quoted(set.name) + ", author " + Quoted(author.name) + ", variable " +
                                  std::to_string(record.variableNumber) + ", record " + record.guid +
                                  KplFormat(", %s, age group %d: the equation fails: ", SexName(sex), ag) + why});
        }
    }
  }
}

// Inverts TryPf's flat index to the path TryPf writes. For 16: raceGroup 16/6 = 2, sex (16%6)/3+1
// = 2 (female), and age group 16%3 = 1.
std::string EquationPath(std::size_t author, std::size_t record, std::size_t index) {
  return "authors[" + std::to_string(author) + "].equations[" + std::to_string(record) + "].equations.raceGroup" +
         std::to_string(index / 6) + "." + SexName(static_cast<int>(index % 6) / 3 + 1) + "[" +
         std::to_string(index % 3) + "]";
}

}  // namespace

// Tokens are looked up only in this set's own tables, not in those of other sets.
std::vector<Problem> UnknownSplineTokens(const PfSetFile& file) {
  std::vector<Problem> problems;
  const auto tables = SplineTableList(file.set.splineTables);
  const auto provided = [&](const std::string& name) {
    for (const auto* t : tables)
      for (std::size_t bit = 0; bit < t->TokenCount(); ++bit)
        if (t->TokenText(bit) == name) return true;
    return false;
  };
  const auto splineLike = [&](const std::string& name) {
    if (name.find("_SPLINE_") != std::string::npos) return true;
    for (const auto* t : tables)
      if (name.rfind(t->tokenPrefix, 0) == 0) return true;
    return false;
  };
  for (std::size_t a = 0; a < file.authors.size(); ++a) {
    const PfAuthor& author = file.authors[a];
    for (std::size_t q = 0; q < author.equations.size(); ++q) {
      const PfEquationRecord& record = author.equations[q];
      for (std::size_t i = 0; i < record.equations.size(); ++i) {
        const std::string& text = record.equations[i];
        for (std::size_t at = 0; at < text.size();) {
          const auto c = static_cast<unsigned char>(text[at]);
          // A name starts at a letter or underscore that does not follow a letter, digit or '.'.
          // In "2.5*AGE_SPLINE_1" the name starts after '*' and runs to the end. The 'e' of "1e5"
          // is skipped because a digit precedes it.
          if (!(std::isalpha(c) || c == '_') || (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                                                            text[at - 1] == '.'))) {
            ++at;
            continue;
          }
          std::size_t end = at;
          while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
          std::string name = text.substr(at, end - at);
          // The name is upper-cased before both lookups. The table's token texts and prefixes are
          // compared exactly as stored.
          for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          at = end;
          // rfind at position 0 tests whether the name starts with the table's prefix. Only
          // spline-like names missing from every table are reported, once per occurrence.
          if (!splineLike(name) || provided(name)) continue;
          problems.push_back({EquationPath(a, q, i), "PF set " + Quoted(file.set.name) + ", author " +
                                                         Quoted(author.name) + ", variable " +
                                                         std::to_string(record.variableNumber) + ": the spline token " +
                                                         name + " is in no table of the set"});
        }
      }
    }
  }
  return problems;
}

// A content file holding neither a PF nor a GX set matches neither branch and yields no problems.
std::vector<Problem> TrialProblems(const ContentFile& file, const EquationTrial& trial) {
  std::vector<Problem> problems;
  if (!trial) return problems;
  if (const auto* pf = std::get_if<PfSetFile>(&file)) TryPf(*pf, trial, problems);
  if (const auto* gx = std::get_if<GxSetFile>(&file)) TryGx(*gx, trial, problems);
  return problems;
}

// The raw database serves the catalogue, the listings and the set files, while the store performs
// the calculators' loads. If either open fails, its error is returned and nothing is checked.
StoreCheckResult StoreCheck(const std::string& path, const FormulaChecker& checker, const EquationTrial& trial,
                            const std::string& configFolder) {
  StoreDatabase db;
  if (!db.Open(path, StoreDatabase::OpenMode::kReadOnly)) return {db.Error(), {}};
  KPLSqliteStore store;
  if (!store.Open(path)) return {store.Error(), {}};
  return StoreCheck(db, store, checker, trial, configFolder);
}

StoreCheckResult StoreCheck(ContentDatabase& db, const KPLContentStore& store, const FormulaChecker& checker,
                            const EquationTrial& trial, const std::string& configFolder) {
  StoreCheckResult result;
  std::vector<std::string>& problems = result.problems;
  // The loads report what they cannot use; those reports are problems too.
  auto previous = SetAssertionInterceptor([&](const KplAssertionReport& report) {
    problems.push_back(report.message);
    return true;
  });
  // PF is checked first, then GX, and each pass reads its own catalogue.
  for (bool gx : {false, true}) {
    std::set<std::int32_t> catalogue;
    const auto selector = gx ? KPLVariablesCollection::kGXVariables : KPLVariablesCollection::kPFVariables;
    for (const auto& v : db.ReadCatalogue(selector).variables) catalogue.insert(v.variableNumber);
    if (!db.Error().empty()) problems.push_back("the variable catalogue cannot be read: " + db.Error());
    const auto listings = db.ListSets();
    if (!db.Error().empty()) problems.push_back("the set list cannot be read: " + db.Error());
    if (gx) {
      CheckTexts(db.ReadGxAuthors(), true, checker, problems);
    } else {
      // An author's text may name the tokens of any set's tables; each set's
      // own list is checked below.
      std::vector<KPLSplineTableDescription> allTables;
      // Every PF set file is read here to pool all the tables, so an author's text can parse when
      // it names another set's tokens. UnknownSplineTokens below then holds each set to its own
      // list.
      for (const auto& listing : listings) {
        if (listing.kind != "pf") continue;
        if (auto f = db.ReadPfSetFile(listing.name))
          allTables.insert(allTables.end(), f->set.splineTables.begin(), f->set.splineTables.end());
      }
      CheckTexts(db.ReadPfAuthors(), false, checker, problems, allTables);
    }
    if (!db.Error().empty()) problems.push_back("the authors cannot be read: " + db.Error());
    for (const auto& listing : listings) {
      // Only listings of kind "gx" reach the GX pass; a listing of any other kind is checked in
      // the PF pass.
      if ((listing.kind == "gx") != gx) continue;
      if (gx) {
        CheckGxSet(store, listing.name, catalogue, problems);
      } else {
        CheckPfSet(store, listing.name, catalogue, problems);
      }
      if (!gx) {
        if (auto f = db.ReadPfSetFile(listing.name)) {
          for (const auto& p : UnknownSplineTokens(*f)) problems.push_back(p.what);
          // Without a configuration folder, the spline table files are not looked for.
          if (!configFolder.empty()) {
            for (const auto& table : f->set.splineTables) {
              std::error_code ec;
              // With the error_code overload, a path that cannot be examined counts as missing
              // instead of throwing.
              if (!std::filesystem::is_regular_file(std::filesystem::path(configFolder) / table.fileName, ec))
                problems.push_back("PF set " + Quoted(listing.name) + ": the spline table \"" + table.name +
                                   "\" has no file " + table.fileName + " in " + configFolder);
            }
          }
        }
      }
      // Without a trial, the check of this set ends here.
      if (!trial) continue;
      // The authors a set chooses, tried with the set's groups.
      std::optional<ContentFile> file;
      if (gx) {
        if (auto f = db.ReadGxSetFile(listing.name)) file = std::move(*f);
      } else {
        if (auto f = db.ReadPfSetFile(listing.name)) file = std::move(*f);
      }
      // The set file is read again here even though the PF branch above already read it.
      if (!file) {
        problems.push_back(std::string(gx ? "GX" : "PF") + " set \"" + listing.name + "\" cannot be read: " + db.Error());
        continue;
      }
      for (const auto& p : TrialProblems(*file, trial)) problems.push_back(p.what);
    }
  }
  // Restores whatever interceptor was in place before the run.
  SetAssertionInterceptor(std::move(previous));
  return result;
}

}  // namespace kplstore
