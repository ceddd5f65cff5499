// The military structures factory builds the Klaywors that carry the ordered structures.
#include "buildings/b_military_structures_factory.h"

namespace kvz {

BMilitaryStructuresFactory::~BMilitaryStructuresFactory() = default;

}  // namespace kvz
