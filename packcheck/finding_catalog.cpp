#include "packcheck/finding_catalog.h"

#include <cstddef>

namespace packcheck {

const CatalogEntry& CatalogEntryOf(Code code) {
  // The rows stand in the order of the enumeration.
  return kFindingCatalog[static_cast<std::size_t>(code)];
}

const CatalogEntry* FindCatalogEntry(std::string_view code) {
  for (const CatalogEntry& entry : kFindingCatalog) {
    if (code == entry.code)
      return &entry;
  }
  return nullptr;
}

}  // namespace packcheck
