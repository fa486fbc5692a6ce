// The English forms of the program's texts: po/en.po (msgid: the Japanese
// text as in the source), turned into a table by the build
// (cmake/po_to_table.cmake), so no catalog is installed or read at run time.
#pragma once

#include <cstddef>

namespace sondrix {

// How the catalog marks an entry: a printf format (its English form takes the
// same arguments), a text printed as it is, or neither.
enum class CatalogFormat { kUnmarked, kC, kNotC };

struct CatalogEntry {
  const char* japanese;
  const char* english;
  CatalogFormat format;
};

// Every translated entry, then one of nullptr texts.
extern const CatalogEntry kEnglishCatalog[];
extern const size_t kEnglishCatalogSize;

}  // namespace sondrix
