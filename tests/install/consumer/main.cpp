// Predicted FVC and FEV1 of a man of 45, 175 cm, with the installed store.
#include <cstdio>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLSqliteStore/KPLSqliteStore.h"

int main() {
  // The data folder of the installation: predicted.db, Cfg/.
  const std::string storePath = kpl::platform::DefaultDataFolder() + "predicted.db";
  KPLSqliteStore store;
  if (!store.Open(storePath)) {
    std::fprintf(stderr, "%s\n", store.Error().c_str());
    return 1;
  }
  KPLRegistry settings;  // the defaults: heights in cm, weights in kg
  settings.Open();
  settings.Load();

  KPLPatient patient;
  patient.sex = 1;
  KPLVisit visit;
  visit.patient = &patient;
  visit.predSetName = "GLI Global";
  visit.age = 45;
  visit.height = 175;
  visit.weight = 80;
  if (CKPLPredictedDll().Calculate(&store, &settings, &visit, CKPLPredictedDll::PRED_PF) !=
      CKPLPredictedDll::PRED_COMPUTED) {
    return 1;
  }
  const KPLPFEffort* predicted = visit.EffortsCollection(1)->FindPredEffort();
  std::printf("FVC  %.2f L\nFEV1 %.2f L\n", predicted->GetVariable(2), predicted->GetVariable(4));
  return 0;
}
