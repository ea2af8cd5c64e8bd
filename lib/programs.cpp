// The record of every program of the suite, by UtilityId.
#include "lib/programs.h"

#include <iterator>

namespace {

// The start-up shows this text as it stands, through the record's missingParameter, and ends the
// run when the parameter count is zero.
constexpr std::string_view kNoParameters = "ERROR: No Paramaters Given.";
constexpr std::string_view kNoFileMask = "ERROR: No File Name or File Mask Specified.";
constexpr std::string_view kRunsWithout = "";

// Indexed by UtilityId; the titles' spellings and quotes are the programs'
// own.
constexpr ProgramRecord kPrograms[] = {
    {kVshell, "\"VANTORELWARE UTILITY SHELL\"", "vshell", kRunsWithout, false},
    {kVdel, "\"VDEL\" - Deletion Utility.", "", kNoParameters, false},
    {kVask, "\"VASK\" - Ask Utility.", "vask", kNoParameters, false},
    {kVfind, "\"VFIND\" - File Finding Utility.", "vfind", kNoParameters, false},
    {kVrd, "\"VRD\" - Directory Removal Utility.", "", kNoParameters, false},
    {kVglobal, "\"VGLOBAL\" - Global Execution Utility.", "vglobal", kNoParameters, false},
    {kVrep, "\"VREP\" - Global Replacement Utility.", "vrep", kNoParameters, false},
    {kVdelbut, "\"VDELBUT\" - Reverse Deletion Utility.", "vdelbut", kNoParameters, false},
    {kVdirrun, "\"VDIRRUN\" - Executable File Find Utility.", "vdirrun", kRunsWithout, false},
    {kVflag, "\"VFLAG\" - Attribute Setting utility.", "vflag", kNoFileMask, true},
    {kVsep, "\"VSEP\" - Directory_Seperation_Utility.", "", kNoParameters, false},
    {kVdups, "\"VDUPS\" - Duplicate_File_Find_Utility.", "vdups", kRunsWithout, false},
    {kVtree, "\"VTREE\" - Visual_Directory_Tree_Utility.", "", kNoParameters, false},
};

// Compares the number stored in each record with its position, so kVfind, which is 3, has to stand
// at kPrograms[3].
constexpr bool IndexedByUtilityId() {
  for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
    if (kPrograms[i].utilityId != static_cast<int>(i)) return false;
  }
  return true;
}
// ProgramRecordOf indexes the table directly, so a record put in out of order stops the build here
// instead of giving a program another one's title and command.
static_assert(IndexedByUtilityId(), "kPrograms[n] is the record of UtilityId n");

// A number that names no program: no title, no command, and the rule of most.
constexpr ProgramRecord kNoProgram = {-1, "", "", kNoParameters, false};

}  // namespace

// A view of the constant table, not a copy; it stays valid for the whole run.
std::span<const ProgramRecord> ProgramRecords() { return kPrograms; }

const ProgramRecord& ProgramRecordOf(int utilityId) {
  // With 13 records, 0 to 12 pass, while -1 and 13 get kNoProgram, so callers always receive a
  // usable reference.
  if (utilityId < 0 || utilityId >= static_cast<int>(std::size(kPrograms))) return kNoProgram;
  return kPrograms[utilityId];
}

const ProgramHelp* HelpOf(const ProgramRecord& program) {
  // The command is the lookup key, so a record without one skips the search; ShowHelp tests for
  // the null and then ends without printing.
  return program.command.empty() ? nullptr : FindProgramHelp(program.command);
}
