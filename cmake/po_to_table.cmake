# Turns a gettext catalog (PO file) into a C++ table compiled into the
# program, so that no catalog has to be installed. Run as
#   cmake -DPO=po/en.po -DOUT=english_catalog.cpp -P po_to_table.cmake
# PO strings use the C escapes, so each quoted piece is copied into the C++
# source as it is. Entries without a translation and fuzzy ones are left out,
# as msgfmt does; plural forms and contexts are not used by this program.
cmake_minimum_required(VERSION 3.25)
if(NOT PO OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DPO=file.po -DOUT=file.cpp -P po_to_table.cmake")
endif()

file(READ "${PO}" po)
string(REPLACE "\r" "" po "${po}")
# A CMake list splits at ";" and groups at "[" "]": inside C string literals
# the octal escapes mean the same characters and split nothing.
string(REPLACE ";" "\\073" po "${po}")
string(REPLACE "[" "\\133" po "${po}")
string(REPLACE "]" "\\135" po "${po}")
string(REPLACE "\n" ";" lines "${po}")

set(table "")
set(count 0)
set(flags "")
set(msgid "")
set(msgstr "")
set(part "")
set(line_no 0)

macro(finish_entry)
  if(NOT part STREQUAL "")
    if(NOT msgid MATCHES "^(\"\"| )*$" AND NOT msgstr MATCHES "^(\"\"| )*$" AND NOT flags MATCHES "(^|,) *fuzzy")
      if(flags MATCHES "(^|,) *no-c-format")
        set(kind "CatalogFormat::kNotC")
      elseif(flags MATCHES "(^|,) *c-format")
        set(kind "CatalogFormat::kC")
      else()
        set(kind "CatalogFormat::kUnmarked")
      endif()
      string(APPEND table "    {${msgid},\n     ${msgstr},\n     ${kind}},\n")
      math(EXPR count "${count} + 1")
    endif()
  endif()
  set(flags "")
  set(msgid "")
  set(msgstr "")
  set(part "")
endmacro()

foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  string(STRIP "${line}" line)
  if(line MATCHES "^#,(.*)$")
    set(new_flags "${CMAKE_MATCH_1}")
    if(NOT part STREQUAL "")
      finish_entry()
    endif()
    set(flags "${new_flags}")
  elseif(line STREQUAL "" OR line MATCHES "^#")
    # A comment or the blank line between entries.
  elseif(line MATCHES "^msgid (\".*\")$")
    set(id "${CMAKE_MATCH_1}")
    if(NOT part STREQUAL "")
      finish_entry()
    endif()
    set(part msgid)
    set(msgid "${id}")
  elseif(line MATCHES "^msgstr (\".*\")$")
    set(part msgstr)
    set(msgstr "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^\".*\"$")
    if(part STREQUAL "msgid")
      string(APPEND msgid " ${line}")
    elseif(part STREQUAL "msgstr")
      string(APPEND msgstr " ${line}")
    else()
      message(FATAL_ERROR "${PO}:${line_no}: a string outside an entry")
    endif()
  else()
    message(FATAL_ERROR "${PO}:${line_no}: not supported here: ${line}")
  endif()
endforeach()
finish_entry()

file(WRITE "${OUT}.tmp" "// Generated from ${PO} by cmake/po_to_table.cmake: edit the catalog, not this.
#include \"platform/message_catalog.h\"

namespace sondrix {

const CatalogEntry kEnglishCatalog[] = {
${table}    {nullptr, nullptr, CatalogFormat::kUnmarked},
};
const size_t kEnglishCatalogSize = ${count};

}  // namespace sondrix
")
# Rewritten only when it changed, so an edit elsewhere rebuilds nothing.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
