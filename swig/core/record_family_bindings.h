// The script classes of one database record type, for the bindings module
// that owns the type: "ICollection<Name>" (GetItem: the collection's share
// of the item, ICollection::ShareItem), "IQueryResult<Name>" (with its
// QueryOutDated event) and the record's list generator pair. Definitions run once per process, on the
// UI thread.
#pragma once

#include <cstdint>

#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "molvo/include/GeneratorBindings.h"
#include "services/database/query.h"

namespace Lumvik::Bindings {

namespace record_family {

template <class Record>
swigrt::EventFace GetQueryOutDated(database::IQueryResult<Record>& result) {
  return {&result.QueryOutDated};
}

}  // namespace record_family

struct RecordTypeNames {
  const char* collection;
  const char* collectionReadable;
  const char* result;
  const char* resultReadable;
  molvo::GeneratorPairNames generators;
};

template <class Record>
void DefineRecordFamily(const RecordTypeNames& names) {
  swigrt::Class<ICollection<Record>>(names.collection, names.collectionReadable)
      .template BaseClass<ICollectionNotify>()
      .template Method<swigrt::CollectionItem<Record>>("GetItem");
  swigrt::Class<database::IQueryResult<Record>>(names.result, names.resultReadable)
      .template BaseClass<ICollection<Record>, ICollectionNotify>()
      .template Method<record_family::GetQueryOutDated<Record>>("GetQueryOutDated")
      .template ReadOnly<record_family::GetQueryOutDated<Record>>("QueryOutDated");
  molvo::DefineGeneratorPair<Record>(names.generators);
}

template <class Record>
void AddFamilyTypes(swigrt::ModuleDefinition& definition) {
  definition.types.push_back(swigrt::TypeOf<Record>());
  definition.types.push_back(swigrt::TypeOf<ICollection<Record>>());
  definition.types.push_back(swigrt::TypeOf<database::IQueryResult<Record>>());
  for (swig_type_info* type : molvo::GeneratorPairTypes<Record>()) definition.types.push_back(type);
}

}  // namespace Lumvik::Bindings
