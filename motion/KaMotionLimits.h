// The bounds of the motion library: the largest frame id and the largest number of system
// variables per frame a motion or motion file may have. Readers refuse values beyond them, so
// that a damaged count never sizes a table.
#pragma once

// Frame ids run from 1 to this.
constexpr int KaMaxFrameId = 10000000;
// A motion holds at most one frame per id.
constexpr int KaMaxMotionFrameCount = KaMaxFrameId;
// The system variables of one frame.
constexpr int KaMaxMotionSysVarCount = 10000000;
