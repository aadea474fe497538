// The in-process tests hash passwords with few iterations: the seed alone
// would cost seconds per test at the service's 600,000. The tests of the
// real count ask for it by name (HashPassword with its iterations, the
// process tests with --password-iterations).
#include "localcloud/service/secrets.h"

namespace localcloud::testing {
namespace {

const bool kFastHashing = [] {
  SetPasswordIterations(1000);
  return true;
}();

}  // namespace
}  // namespace localcloud::testing
