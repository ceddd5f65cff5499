// The tubes net: records, connections and water; the editing, routing, tube pieces and files
// come in their own files as they are built.
#include "economy/tubes_net.h"

#include "game/game_state.h"

namespace kvz {

TubeGraph::~TubeGraph() { FreeAll(); }

void TubeGraph::FreeAll() {
  while (paths != nullptr) {
    TubePath* next = paths->next;
    delete paths;
    paths = next;
  }
  while (nodes != nullptr) {
    TubeNode* next = nodes->next;
    delete nodes;
    nodes = next;
  }
  hqNode = nullptr;
}

void FreeGraphChain(TubeGraph*& chain) {
  while (chain != nullptr) {
    TubeGraph* next = chain->next;
    delete chain;
    chain = next;
  }
}

TubesNet::TubesNet(int player) : player_(player) {}
TubesNet::~TubesNet() { Destroy(); }

PlayerRecord* TubesNet::Owner() const { return GetGameState().Player(player_); }

void TubesNet::Destroy() {
  FreeGraphChain(built);
  FreeGraphChain(planned);
  hqGraphNumber = -1;
}

}  // namespace kvz
