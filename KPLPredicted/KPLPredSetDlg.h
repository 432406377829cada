// CKPLPredSetDlg: choosing a predicted set by name and making it the default
// for future visits. A plain object in place of the dialog: a sorted list of
// the store's sets, the chosen name, and the handlers of the list's selection
// change and of "Make Default", which asks before it writes the settings.
// With `gx` the GX sets and the GX default are used instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KPLPredicted/CKPLComboBox.h"

class KPLDataStore;
class KPLRegistry;

class CKPLPredSetDlg {
 public:
  enum ControlId : std::int32_t { kSetList = 2853, kMakeDefaultButton = 1477 };
  enum Result : std::int32_t { kOk = 1, kCancel = 2 };

  // Borrows the store and the settings record.
  CKPLPredSetDlg(KPLDataStore* store, KPLRegistry* registry, bool gx = false);

  // Loads the sets, fills the list in name order and selects the current
  // default. False, after "Unable to load pred set collection.", when the
  // store cannot list them.
  bool OnInitDialog();
  // The list's selection changed (the user picked an entry).
  void OnSelChangeSetList();
  // "Make Default": asks, and on Yes writes the selected name as the default
  // and stores the settings record. True when it was written and stored.
  bool OnMakeDefault();
  // OK: kOk with a chosen name; without one says "You must enter a pred set
  // name." and answers 0, the dialog staying open.
  std::int32_t OnOK();
  [[nodiscard]] static std::int32_t OnCancel() { return kCancel; }

  [[nodiscard]] CKPLComboBox& List() { return list_; }
  [[nodiscard]] const std::vector<std::string>& Sets() const { return sets_; }
  [[nodiscard]] const std::string& SelectedName() const { return selectedName_; }
  // The default name the settings record holds now ("Default" when empty).
  [[nodiscard]] std::string DefaultName() const;

 private:
  // The set at the list's selection; null when none or out of range.
  [[nodiscard]] const std::string* SelectedSet() const;

  KPLDataStore* store_;
  KPLRegistry* registry_;
  bool gx_;
  CKPLComboBox list_;
  std::vector<std::string> sets_;  // in the list's order
  std::string selectedName_;
};
