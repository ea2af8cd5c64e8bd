#pragma once
// What `PROGRAM /?` and `PROGRAM --help` print, and what the manual pages
// say: the menu shell's help page of the program, what the program really
// does where the page says less, the switches it takes and its exit codes.
#include <span>
#include <string>
#include <string_view>

struct SwitchHelp {
  std::string_view name;         // "/R=path", "+R"
  std::string_view description;  // one sentence
};

struct ProgramHelp {
  std::string_view program;    // the command: "vfind"
  std::string_view entryName;  // its menu page ("VFIND.EXE"); "" when it has none
  std::string_view summary;    // one line, for NAME in the manual page
  std::string_view synopsis;   // the arguments after the command
  // Said after the page: what the program does where the page (written for
  // DOS) says otherwise or nothing; paragraphs separated by "\n\n".
  std::string_view notes;
  std::string_view switchLetters;  // the switches it takes, by letter; '+' for the attribute requests
  bool answersAsExitCode;          // VASK: 1 to 10 are answers
  // A sentence of the page that says what the program does not do, and what
  // is said in its place; both empty when the page is right.
  std::string_view pageSays, pageShouldSay;
};

std::span<const ProgramHelp> ProgramHelps();
// Whether the program searches directories it may be refused (a walk, or
// VDIRRUN's target), and so ends with 1 when it had to skip one.
bool SkipsDirectoriesItMayNotRead(const ProgramHelp& help);
// The entry of a command name ("vfind"); null when there is none.
const ProgramHelp* FindProgramHelp(std::string_view program);
// The descriptions of the switches, in the order they are listed.
std::span<const SwitchHelp> SwitchHelps();
// Whether a program that takes the switches `letters` takes this one ("/R=path",
// or "+R +H +S +A" for the attribute requests, taken as '+').
bool TakesSwitch(std::string_view letters, std::string_view switchName);
// The switches of `letters`, in the table's order.
std::string SwitchesOf(std::string_view letters);

// Whether the program pages its output (and so has the paging prompt, where Q
// ends the run): every program that does takes /N, Non-stop.
bool Pages(const ProgramHelp& help);
// The line above the list of switches: what a switch given twice does.
std::string SwitchesHeading(const ProgramHelp& help);
// The page's text ("about") as paragraphs separated by "\n\n", the example
// a paragraph of its own that begins with four blanks, with the page's wrong
// sentence mended.
std::string PageText(const ProgramHelp& help);
// Paragraphs filled into lines of at most `width` characters; a paragraph
// that begins with four blanks (an example) is kept as it is.
std::string FilledText(std::string_view paragraphs, std::size_t width);
// The whole text of `/?`, lines ended by "\n".
std::string UsageText(const ProgramHelp& help);
// Whether a program's parameters ask for help: the first one is "/?" or
// "--help".
bool AsksForHelp(std::string_view firstParameter);
