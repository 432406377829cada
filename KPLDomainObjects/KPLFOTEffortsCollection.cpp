/*
 * Creates, inserts and stage-assigns forced-oscillation efforts by handing each call to the
 * generic items collection.
 */
#include "KPLDomainObjects/KPLFOTEffortsCollection.h"

bool KPLFOTEffortsCollection::AssignEffortsToStages(KPLVisit* visit) { return AssignEffortsToStagesResettingRoles(visit); }

std::unique_ptr<KPLPFEffort> KPLFOTEffortsCollection::NewEffort() const { return std::make_unique<KPLFOTEffort>(); }

KPLPFEffort* KPLFOTEffortsCollection::InsertNewEffort(std::int32_t index) { return Emplace(index); }
