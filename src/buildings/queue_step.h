// The common start of a queue building's work step (factories, shipyard, academy).
#pragma once

namespace kvz {

class BuildingBase;
class UnitTemplate;

// Whether the queue works this step: the building is finished, switched on, joined to the
// headquarters and fed by the energy net (the energy warning is set without the net), and its
// queue holds an entry. An idle building gives back what it received; the step's time is
// consumed when it does not run.
bool QueueStepRuns(BuildingBase& building, float now);
// The time the head entry advances by in this step, divided by the slowdown; -1 (the step's
// time consumed) for a head without a creation time, logged, or while the slowdown is 0.
float QueueStepTime(BuildingBase& building, float now, float slowdown, const UnitTemplate& head, float total);

}  // namespace kvz
