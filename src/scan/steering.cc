/*
 * Keeps one Steering that callers share and change by reference.
 */
#include "scan/steering.h"

namespace korvel {

Steering& steering() {
  // Built on the first call, with everything off.
  static Steering current;
  return current;
}

}  // namespace korvel
