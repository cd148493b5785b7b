#pragma once

// Whether a program runs, asked of the running-program detector
// (proclist/VxProcessListLib.h) for the four programs the settings know,
// before one of their accounts is switched: a running program keeps its
// settings in memory and would write them back over ours.

#include <platform/cstring.h>

#include <vector>

class CRunningPrograms {
public:
    enum enResult { RP_NONE_RUNNING, RP_RUNNING, RP_UNKNOWN };

    // The display names of the programs found running, in the table's order,
    // "Internet Explorer" also for an open Explorer window (class "IEFrame")
    // when no browser process runs. RP_UNKNOWN (nothing found) when the
    // detector cannot be made or cannot walk the processes.
    enResult Find(std::vector<CString>& running);

    // The per-program test: whether the program of that display name runs.
    // A program whose state cannot be known counts as not running.
    bool IsRunning(const CString& strDisplayName);
};
