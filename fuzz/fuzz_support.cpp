/*
 * Sets up the process a fuzz target runs in and turns raw input into arguments and names. Prepare
 * fills ScratchDrive, whose contents ResetLibrary deletes, so Prepare has to come first. RunMain
 * calls a program's main inside Tolerating, which catches the ProgramEnded that the end hook set
 * in Prepare throws. Pieces and NameAndMask only cut bytes into strings and do not use the scratch
 * directory.
 */
#include "fuzz/fuzz_support.h"
#include "fuzz/mask_reading.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"
#include "platform/file_system/names.h"

namespace vt_fuzz {

namespace {
std::string ScratchDrive;
}

void Prepare() {
  // A filled ScratchDrive marks the process as set up, so a target can call this for every input.
  if (!ScratchDrive.empty()) return;
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/vt-fuzz.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  ScratchDrive = pattern;
  if (chdir(ScratchDrive.c_str()) != 0) std::abort();
  setenv("VDRIVES", ("C=" + ScratchDrive).c_str(), 1);
  setenv("VPRINTER", "/dev/null", 1);
  unsetenv("VTOOLS");
  int null = open("/dev/null", O_RDWR);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDIN_FILENO);
  close(null);
  dos::SetEndHook([](int exitCode) { throw ProgramEnded{exitCode}; });
  char program[] = "fuzz";
  char* argv[] = {program, nullptr};
  dos::StartProgram(1, argv);
}

void ResetLibrary() {
  CloseReportFile();
  // Report files an input created go, so that the scratch directory stays
  // small and one input's files do not slow down the next.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDrive, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  Settings = SettingsRecord{};
  ExcludeList = ExclusionList{};
  ReportPath.clear();
  LineCount = 0;
}

void RunMain(int (*programMain)(int, char**), std::vector<std::string> parameters) {
  std::vector<std::string> arguments = {"fuzz"};
  arguments.insert(arguments.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must not change until programMain
  // returns.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Tolerating([&] { programMain(static_cast<int>(arguments.size()), argv.data()); });
}

std::vector<std::string> Pieces(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      // At the limit the next NUL ends the reading and the rest is dropped: with limit 2, a NUL b
      // NUL c gives a and b. Empty input gives one empty piece.
      if (pieces.size() == limit) break;
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  return pieces;
}

bool NameAndMask(const std::uint8_t* data, std::size_t size, std::string& name, std::string& mask) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t split = text.find('\0');
  if (split == std::string::npos) return false;
  name = text.substr(0, split);
  mask = text.substr(split + 1);
  return dos::IsValidShortName(name);
}

}  // namespace vt_fuzz
