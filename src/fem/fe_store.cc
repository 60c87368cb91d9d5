#include "fem/fe_store.h"

#include "core/session.h"

namespace velor {

// The model block arrives with the finite-element model store; until then
// there is nothing to open or park.
void feModelSync(Session&) {}

}  // namespace velor
