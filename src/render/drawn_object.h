// What the renderer keeps of a thing of the game it marks on the screen: only which one it is.
// The entities derive from it (entities/entity.h) and turn it back into themselves (EntityOf);
// the renderer compares it and hands it back, and never looks inside.
#pragma once

namespace kvz {

class DrawnObject {
 protected:
  DrawnObject() = default;
  ~DrawnObject() = default;
};

}  // namespace kvz
