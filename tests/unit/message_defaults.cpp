// The unit tests compare the program's own texts as Japanese CP932 bytes,
// whatever the locale of the machine that runs them; a test that needs
// another charset or language sets it itself.
#include <stdlib.h>

namespace {

const bool kMessageDefaults = [] {
  setenv("SONDRIX_CHARSET", "cp932", 1);
  setenv("SONDRIX_LANG", "ja", 1);
  return true;
}();

}  // namespace
