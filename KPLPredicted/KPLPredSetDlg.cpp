/*
 * Lets the user pick a predicted set from the store and make it the default in the settings
 * record. OnInitDialog must run first: it fills sets_ and the list in one sorted order, so a list
 * index also indexes sets_. Selection changes are copied into selectedName_, which OnOK requires
 * to be non-empty.
 */
#include "KPLPredicted/KPLPredSetDlg.h"

#include <algorithm>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPlatform/Prompt.h"

namespace {

// The prompt's answer is ignored, so this is a plain notice.
void Tell(const std::string& text) {
  kpl::platform::PromptRequest request;
  request.text = text;
  kpl::platform::Ask(request);
}

// The order of a sorted list: letters compared without case.
bool ListOrder(const std::string& a, const std::string& b) {
  // Only ASCII A to Z are folded, so "apple" sorts before "Banana"; other bytes compare by char
  // value.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace

CKPLPredSetDlg::CKPLPredSetDlg(KPLDataStore* store, KPLRegistry* registry, bool gx)
    : store_(store), registry_(registry), gx_(gx) {}

bool CKPLPredSetDlg::OnInitDialog() {
  list_.ResetContent();
  sets_.clear();
  selectedName_.clear();
  // A failed load empties sets_ again, so no partial list is kept.
  if (store_ == nullptr || store_->LoadSetNames(&sets_, gx_) != KPLDataStore::DS_LOAD_OK) {
    sets_.clear();
    Tell("Unable to load pred set collection.");
    return false;
  }
  // The sort is stable, so names equal but for case keep the store's order.
  std::stable_sort(sets_.begin(), sets_.end(), ListOrder);
  for (std::size_t i = 0; i < sets_.size(); ++i) list_.AddString(sets_[i], static_cast<std::int32_t>(i));
  // When no list entry is selected afterwards, selectedName_ stays empty and OnOK refuses.
  if (registry_ != nullptr) list_.SelectString(DefaultName());
  OnSelChangeSetList();
  return true;
}

std::string CKPLPredSetDlg::DefaultName() const {
  if (registry_ == nullptr) return kDefaultPredSetName;
  const std::string& name = gx_ ? registry_->strDefaultGXPredSetName : registry_->strDefaultPredSetName;
  return name.empty() ? kDefaultPredSetName : name;
}

const std::string* CKPLPredSetDlg::SelectedSet() const {
  const std::int32_t index = list_.GetCurSel();
  // GetCurSel below zero means no selection; the upper check guards against a list with more
  // entries than sets_.
  if (index < 0 || static_cast<std::size_t>(index) >= sets_.size()) return nullptr;
  return &sets_[static_cast<std::size_t>(index)];
}

void CKPLPredSetDlg::OnSelChangeSetList() {
  if (const std::string* name = SelectedSet()) selectedName_ = *name;
}

bool CKPLPredSetDlg::OnMakeDefault() {
  const std::string* name = SelectedSet();
  if (name == nullptr || registry_ == nullptr) return false;
  kpl::platform::PromptRequest request;
  request.text = KplFormat("Do you want future visits to default to predicteds set: %s?", name->c_str());
  request.buttons = kpl::platform::PromptButtons::kYesNo;
  request.defaultAnswer = kpl::platform::PromptAnswer::kYes;
  if (kpl::platform::Ask(request) != kpl::platform::PromptAnswer::kYes) return false;
  (gx_ ? registry_->strDefaultGXPredSetName : registry_->strDefaultPredSetName) = *name;
  return registry_->Store();
}

std::int32_t CKPLPredSetDlg::OnOK() {
  if (selectedName_.empty()) {
    Tell("You must enter a pred set name.");
    return 0;
  }
  return kOk;
}
