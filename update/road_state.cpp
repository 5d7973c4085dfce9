/*
 * Hands a failed road state over to whatever its road makes next.
 */
#include "update/road_state.h"

#include "core/launcher_data.h"

void RoadState::HandOverFailure() { LauncherData::Instance().ChangeState(road_.AfterFailure(*this)); }
