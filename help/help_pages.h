#pragma once
// The help page of every program the menu shell knows, and the rule for its
// empty parameters: one table of data, read by the shell and by whatever else
// shows a program's help.
#include <array>
#include <span>
#include <string>
#include <string_view>

// The help area of the shell's screen.
inline constexpr int kHelpFirstRow = 5;
inline constexpr int kHelpLastRow = 22;
inline constexpr int kHelpColumn = 20;
inline constexpr int kHelpWidth = 58;

struct ParameterRule {
  bool emptyAllowed;
  // Shown when an empty answer is refused; null: refused without a message.
  const char* refusal;
};

struct HelpPage {
  std::string_view entryName;  // "VFIND.EXE", "EXIT": the menu's name for it
  // Rows 7 to 17: what the program does, the example (row 10) and what the
  // example does; "" for a blank row.
  std::array<std::string_view, 11> about;
  bool hasSwitches;  // rows 19 to 22
  bool allDrives;    // row 19 goes on with "/A : All subsequent drives"
  std::array<std::string_view, 3> switches;  // rows 20 to 22
  ParameterRule parameters;
};

// Every page, in the order of the suite's programs.
std::span<const HelpPage> HelpPages();
// The page of an entry name, compared exactly; null when there is none.
const HelpPage* FindHelpPage(std::string_view entryName);
// The rule for a name; a name without a page refuses an empty answer, without
// a message.
ParameterRule ParameterRuleOf(std::string_view entryName);

// The text of a help-area row (5 to 22) as the page writes it, padded with
// blanks to the area's width; rows 6 and 18, which are never written, and rows
// outside the area give the empty text.
std::string HelpPageRow(const HelpPage& page, int row);
// The colour of a row: 11 for the title, the example and the switches'
// heading, 14 for the rest. Row 19's "/A" part is 14 too (HelpRowAllDrivesPart).
int HelpPageRowColour(int row);
// Where row 19's "/A : All subsequent drives" begins in the row's text, or
// npos when the page has no such part.
std::size_t HelpRowAllDrivesPart(const HelpPage& page);
