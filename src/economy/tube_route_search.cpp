// The tubes net's route search over the economic AI's grid pathfinder (the one the installed
// maker gives): TubesNet::FindAIPath runs it when no other search was given.
#include <memory>

#include "economy/eai_services.h"
#include "economy/tubes_net.h"

namespace kvz {
namespace {

class PathfinderRouteSearch final : public TubeRouteSearch {
 public:
  void Begin(const TubeRouteRequest& request) override {
    finder_ = MakeTubePathfinder();
    if (finder_ == nullptr) return;  // no pathfinder installed: the search fails
    finder_->Reset();
    auto area = [](const TubeSearchArea& a) { return TubeArea{a.x0, a.x1, a.y0, a.y1}; };
    if (request.startCount > 0) finder_->startArea = area(request.start[0]);
    if (request.startCount > 1) finder_->startSide = area(request.start[1]);
    if (request.goalCount > 0) finder_->goalArea = area(request.goal[0]);
    if (request.goalCount > 1) finder_->goalSide = area(request.goal[1]);
    finder_->SetRoute(request.fromX, request.fromY, request.toX, request.toY);
  }
  int32_t Step() override {
    if (finder_ == nullptr) return kTubeSearchFailed;
    if (finder_->state != kPathfinderReady && finder_->state != kPathfinderFailed) finder_->Step();
    return finder_->state == kPathfinderReady ? kTubeSearchFound : finder_->state;
  }
  std::vector<std::pair<int32_t, int32_t>> Route() const override {
    return finder_ == nullptr ? std::vector<std::pair<int32_t, int32_t>>{} : finder_->Cells();
  }

 private:
  std::unique_ptr<TubePathfinder> finder_;
};

}  // namespace

std::unique_ptr<TubeRouteSearch> MakePathfinderRouteSearch() { return std::make_unique<PathfinderRouteSearch>(); }

}  // namespace kvz
