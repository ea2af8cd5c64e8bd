#pragma once
// What the library knows of each program of the suite, in one record per
// program: its banner, its command and help, whether it needs a parameter.
// A program names itself by its UtilityId; the start-up and the banner read
// the record of that number and test no number themselves.
#include <span>
#include <string_view>

#include "help/usage.h"

enum UtilityIdValue : int {
  kVshell = 0, kVdel = 1, kVask = 2, kVfind = 3, kVrd = 4, kVglobal = 5, kVrep = 6,
  kVdelbut = 7, kVdirrun = 8, kVflag = 9, kVsep = 10, kVdups = 11, kVtree = 12,
};

struct ProgramRecord {
  int utilityId;
  // The banner's first line, before the version.
  std::string_view bannerTitle;
  // The command that starts it ("vfind"), which names its help: `/?`,
  // `--version` and its manual page. Empty for the suite's programs that this
  // system does not contain (VDEL, VRD, VSEP, VTREE): they keep their number
  // and title all the same.
  std::string_view command;
  // What the start-up says when the program was started without any
  // parameter and needs one; empty for a program that runs without.
  std::string_view missingParameter;
  // Whether it reads the attribute change requests (+R, -H, ...), which the
  // start-up then clears before its switches set them (VFLAG).
  bool changesAttributes;
};

// Every record, in the order of their UtilityIds.
std::span<const ProgramRecord> ProgramRecords();
// The record of a UtilityId; for a number that names no program, one
// without a title or a command.
const ProgramRecord& ProgramRecordOf(int utilityId);
// The program's entry in the help table; null for a program without a command.
const ProgramHelp* HelpOf(const ProgramRecord& program);
