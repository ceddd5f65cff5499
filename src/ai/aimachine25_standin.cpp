// Stand-ins of the work-state machine's methods that are not written yet.
#include "ai/ait.h"

namespace kvz {

// Gives the AI's work-state machine fixed answers: RunState reports workState without running a
// handler, and each state method names 26, kStateGroupEnd, as the next state. Because RunState
// leaves workState alone, RunRealTime compares a state with itself, finds none of its chains (6 to
// 8, 10 to 6, a picking state to 65) and stops after one call. None of these methods touches the
// return stack, the groups or the units, so their order does not matter.
int32_t AIT::RunState() { return workState; }
UnitBase* AIT::WorkableUnit(Entity*, bool) const { return nullptr; }
// False is also the answer for a full stack, so a caller must not count on either state having
// been stored.
bool AIT::PushStates(int32_t, int32_t) { return false; }
// Writes 26 before answering false, so even a caller that ignores the result gets a defined state:
// a variable holding 14 comes back as 26, the state an empty stack leads to.
bool AIT::PopState(int32_t& state) {
  state = 26;
  return false;
}
int32_t AIT::GroupMovementStep(TAIGroup&) { return 26; }
int32_t AIT::GroupFightStart(TAIGroup&) { return 26; }
int32_t AIT::WorkingUnitGone() { return 26; }
int32_t AIT::WSStartExecution() { return 26; }
int32_t AIT::WSIsleSelectExecution() { return 26; }
int32_t AIT::WSEndExecution() { return 26; }
int32_t AIT::WSIsleStartExecution() { return 26; }
int32_t AIT::WSIsleRunExecution() { return 26; }
int32_t AIT::WSIsleRun2Execution() { return 26; }
int32_t AIT::WSIsleEndExecution() { return 26; }
int32_t AIT::WSBuildingStartExecution() { return 26; }
int32_t AIT::WSBuildingRunExecution() { return 26; }
int32_t AIT::WSBuildingEndExecution() { return 26; }
int32_t AIT::WSBuildingWaitEndAction() { return 26; }
int32_t AIT::WSReturnExecution() { return 26; }
int32_t AIT::WSGroupStartExecution() { return 26; }
int32_t AIT::WSGroupMoveExecution() { return 26; }
int32_t AIT::WSGroupMoveRun2Execution() { return 26; }
int32_t AIT::WSGroupMoveRun3Execution() { return 26; }
int32_t AIT::WSGroupFightDefenceExecution() { return 26; }
int32_t AIT::WSGroupBuildingExecution() { return 26; }
int32_t AIT::WSGroupCollectingExecution() { return 26; }
int32_t AIT::WSGroupConvoyRunExecution() { return 26; }
int32_t AIT::GroupEndExecution() { return 26; }
int32_t AIT::WSGroupFightDefence2Execution() { return 26; }
int32_t AIT::WSUnitEnemyInterceptionExecution() { return 26; }
int32_t AIT::WSUnitFightDefendRunExecution() { return 26; }
int32_t AIT::WSUnitGetTargetPosEndExecution() { return 26; }
int32_t AIT::WSUnitFindEnemyExecution() { return 26; }
int32_t AIT::WSUnitChooseDefendActionExecution() { return 26; }
int32_t AIT::WSUnitExecuteAction1Execution() { return 26; }
int32_t AIT::WSUnitFightDefendRun2Execution() { return 26; }
int32_t AIT::WSLowFindRangeStartExecution() { return 26; }
int32_t AIT::WSLowFindRangeRun1Execution() { return 26; }
int32_t AIT::WSLowFindRangeRun2Execution() { return 26; }
int32_t AIT::WSLowFindRangeEndExecution() { return 26; }
int32_t AIT::WSLowFRFillStartExecution() { return 26; }
int32_t AIT::WSLowFRFillRun1Execution() { return 26; }
int32_t AIT::WSLowFRFillRun2Execution() { return 26; }
int32_t AIT::WSLowComputeAttackFightPositionsRunExecution() { return 26; }
int32_t AIT::WSLowComputeDefendFightPositionsRunExecution() { return 26; }
int32_t AIT::WSLowReturnExecution() { return 26; }
int32_t AIT::WSUnitWaitStartActionExecution() { return 26; }
int32_t AIT::WSUnitWaitEndActionExecution() { return 26; }
int32_t AIT::WaitEndActionExecution() { return 26; }

}  // namespace kvz
