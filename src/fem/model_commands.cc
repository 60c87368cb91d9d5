#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdElement(Session& s) { return notAvailableYet(s); }
int cmdSpringMass(Session& s) { return notAvailableYet(s); }
int cmdMaterial(Session& s) { return notAvailableYet(s); }
int cmdGeoProperty(Session& s) { return notAvailableYet(s); }
int cmdNodepoint(Session& s) { return notAvailableYet(s); }
int cmdBoundary(Session& s) { return notAvailableYet(s); }
int cmdNodalLoad(Session& s) { return notAvailableYet(s); }

}  // namespace velor
