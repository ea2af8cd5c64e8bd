// The help pages and parameter rules, as data.
#include "help/help_pages.h"

namespace {

// A fixed indent: titles of different lengths share a left edge and are not centred one by one.
constexpr std::string_view kTitleIndent = "                          ";
constexpr std::string_view kSwitchesHeading = "           SWITCHES AVAILABLE :";
// The leading blank parts this from the heading; HelpRowAllDrivesPart steps over it. Heading and
// addition take 31 + 27 = 58 characters, exactly kHelpWidth, so neither can grow without
// overrunning the row.
constexpr std::string_view kAllDrives = " /A : All subsequent drives";

// The summaries of the switches, shared by the pages.
constexpr std::string_view kExcludeReportPrint = " /E : Exclude a directory  /R : Report    /P : Printout";
// The summary lines share three columns, with switches starting at offsets 1, 27 and 42. A line
// that lacks a switch holds blanks in its place, so a new line has to keep these offsets and stay
// within 58 characters.
constexpr std::string_view kQuestionMonoNonstop = " /Q : Question directory   /M : Mono Off  /N : Nonstop";
constexpr std::string_view kExemptOff = "                                          /X : eXempt off";
constexpr std::string_view kOverrideExempt = " /O : Override attributes                 /X : eXempt off";
constexpr std::string_view kOverrideTransferExempt = " /O : Override attributes  /T : Transfer  /X : eXempt off";
constexpr std::string_view kReportPrint = "                           /R : Report    /P : Printout";
constexpr std::string_view kMonoNonstop = "                           /M : Mono Off  /N : Nonstop";

// The refusal is null because an empty answer is never refused here; in kRefusedSilently the null
// means a refusal without a message. Readers have to look at emptyAllowed first.
constexpr ParameterRule kEmptyAllowed{true, nullptr};
constexpr ParameterRule kFilenameRequired{false, "  ERROR: Filename Required  "};
constexpr ParameterRule kPathRequired{false, "  ERROR: Path Required  "};
constexpr ParameterRule kSizeRequired{false, "  ERROR: Size Required  "};
constexpr ParameterRule kRefusedSilently{false, nullptr};

// The position of a string in a page decides its screen row: the first goes to row 7, the eleventh
// to row 17. An example command has to be the fourth string, because HelpPageRowColour highlights
// row 10 on every page; that is why some descriptions have a "" before it and others do not.
// Strings left out at the end become empty views and so blank rows, while a twelfth would not
// compile. Pages without switches leave the switch lines empty as well.
constexpr HelpPage kPages[] = {
    {"README.EXE",
     {"   View and optionally print information on using this", "program."},
     false, false, {}, kEmptyAllowed},
    {"SETUP.EXE",
     {"   Set defaults to match your equipment and personal", "preferences."},
     false, false, {}, kEmptyAllowed},
    {"VDEL.EXE",
     {"   Searches an entire drive or set of subdirectories for a",
      "given file or filemask and deletes them.  Example:",
      "",
      "           VDEL C:\\*.COM /O /E=C:\\PATH /Q",
      "Will search all of C: drive for files ending with .COM and",
      "deletes them.  The /O option will cause even files with",
      "readonly attribute set to be deleted.  The /E option will",
      "cause the path given to be skipped in the deletion search.",
      "The /Q option will cause program to ask permission to",
      "enter each subdirectory"},
     true, true, {kExcludeReportPrint, kQuestionMonoNonstop, kOverrideExempt}, kFilenameRequired},
    {"VDELBUT.EXE",
     {"   Searches a given directory for all files that DO NOT",
      "match the given filemask and deletes them.  Example:",
      "",
      "           VDELBUT C:\\*.COM /O /N /P /M",
      "Will search all of C: drive for files not matching *.COM",
      "and delete them.  The /O option will cause even files with",
      "readonly attribute set to be deleted.  The /N option will",
      "remove pauses after each screenfull of text.  The /P",
      "option will cause a printout of all files deleted. The /M",
      "option will cause monochrome to turn off, thus turning",
      "color on."},
     true, false, {kReportPrint, kMonoNonstop, kOverrideExempt}, kFilenameRequired},
    {"VDIRRUN.EXE",
     {"   Searches a directory and lists all files that can be",
      "executed from the DOS command line ( .BAT, .COM, .EXE ).",
      "Example:",
      "           VDIRRUN MYDIR /P",
      "Will list all files in the directory 'MYDIR' that can be",
      "executed from the DOS command line.  The /P option will",
      "cause a printed report to be generated."},
     true, false, {kReportPrint, kMonoNonstop, ""}, kEmptyAllowed},
    {"VDUPS.EXE",
     {"   Searches a drive and compiles a list of files that are",
      "present in two or more directories. Example:",
      "",
      "           VDUPS C: /P  /R=C:\\REPORT.FIL",
      "Will Search all of C: drive for files with duplicate names",
      "to be listed, showing where each one is located.  The /P",
      "option will cause a listing of all duplicate files found",
      "to be printed.  the /R option will cause a listing of all",
      "duplicate files found to be sent to the file 'REPORT.FIL'"},
     true, true, {kReportPrint, kMonoNonstop, ""}, kEmptyAllowed},
    {"VFIND.EXE",
     {"   Searches an entire drive or set of subdirectories for a",
      "given file or filemask.  Example:",
      "",
      "           VFIND C:\\*.COM /N /A",
      "Will search all of C: drive for files ending with .COM.",
      "The /N option will remove pauses after each screenfull of",
      "text.  The /A option will cause all drives after C: to be",
      "searched also.  The search starts in the root directory of",
      "each drive INCLUDING C: DRIVE even if another starting",
      "path for C: drive was given."},
     true, true, {kExcludeReportPrint, kQuestionMonoNonstop, kExemptOff}, kFilenameRequired},
    {"VFLAG.EXE",
     {"   Displays and optionally sets file attributes.",
      "Example:",
      "",
      "           VFLAG AUTOEXEC.BAT +R -H /R=REPORT.FIL",
      "Will turn on the ReadOnly attribute and turn off the",
      "Hidden attribute for the file 'AUTOEXEC.BAT'.  The /R",
      "option will cause a report of all files changed to be sent",
      "to the file 'REPORT.FIL'.",
      "",
      "ReadOnly and Hidden are the only attributes that can be",
      "changed with this utility."},
     true, false, {kReportPrint, kMonoNonstop, ""}, kFilenameRequired},
    {"VGLOBAL.EXE",
     {"   Executes a DOS command or program throughout an entire",
      "directory structure.  Example:",
      "",
      "           VGLOBAL \"DIR /W /P\" /N",
      "Will execute the DOS command 'DIR /W /P' first in the",
      "current directory and then within each subsequent",
      "subdirectory.  The /N option will cause the pause between",
      "each sub-directory to be skipped."},
     true, true, {kExcludeReportPrint, kQuestionMonoNonstop, kExemptOff}, kRefusedSilently},
    {"VRD.EXE",
     {"   Removes a directory and all files and subdirectories",
      "within it.  Example:",
      "",
      "           VRD C:\\MYDIR /N /P",
      "Will remove the directory 'MYDIR' after deleting all files",
      "and removing all subdirectories within 'C:\\MYDIR'.  The",
      "/N option will remove pauses after each screenfull of",
      "text.  The /P option will cause a printout of all files",
      "and directories deleted."},
     true, false, {kReportPrint, kMonoNonstop, ""}, kPathRequired},
    {"VREP.EXE",
     {"   Searches the CURRENT directory and subdirectories",
      "thereof for matches to a given file name and updates them",
      "from the location specified. Example:",
      "           VREP C:\\MYFILE /O /T",
      "Will search for all files by the name of 'MYFILE' and",
      "replace them with 'MYFILE' from C:\\.  The /O option will",
      "cause files with the readonly attribute set to be replaced",
      "also.  The /T option will cause all files replaced to be",
      "given the exact same attribute set as the file specified.",
      "In this case, 'C:\\MYFILE'"},
     true, true, {kExcludeReportPrint, kQuestionMonoNonstop, kOverrideTransferExempt}, kFilenameRequired},
    {"VSEP.EXE",
     {"   Separates all files in a directory into subdirectories",
      "that will contain less than the specified number of Kbytes",
      "given on the command Line.  Example:",
      "           VSEP 100 /P",
      "Will copy all of the files in the current directory into",
      "subdirectories numbered 1 through the number needed",
      "placing 100 Kbytes or as close to it as possible into each",
      "subdirectory.  Any files larger that the given amount will",
      "be copied into a directory called 'TOOLARGE' which will be",
      "created when and if it is needed.  The /P option will",
      "cause a listing of the file placements to be printed."},
     true, false, {kReportPrint, kMonoNonstop, ""}, kSizeRequired},
    {"EXIT", {"   Leave this program."}, false, false, {}, kRefusedSilently},
};

// Compared with its case, so only an upper-case ending is removed from a title.
constexpr std::string_view kProgramExtension = ".EXE";

// Fills a short text up to kHelpWidth, so that writing the row also covers whatever stood there
// before. A longer text is returned whole, not cut, which leaves it to the table to keep its lines
// within 58 characters.
std::string Padded(std::string_view text) {
  std::string row(text);
  if (row.size() < static_cast<std::size_t>(kHelpWidth)) row.resize(kHelpWidth, ' ');
  return row;
}

// Gives "VFIND" for "VFIND.EXE" and leaves "EXIT" as it is, having no extension. The result is a
// view into the page's own name, so nothing is copied.
std::string_view Title(const HelpPage& page) {
  std::string_view name = page.entryName;
  if (name.ends_with(kProgramExtension)) name.remove_suffix(kProgramExtension.size());
  return name;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and callers
// need not copy the pages.
std::span<const HelpPage> HelpPages() { return kPages; }

const HelpPage* FindHelpPage(std::string_view entryName) {
  // Iterating by reference matters: the address returned is that of the table's element, and with
  // a copy it would dangle after the loop.
  for (const HelpPage& page : kPages) {
    if (page.entryName == entryName) return &page;
  }
  return nullptr;
}

// The fallback is the same rule that EXIT and VGLOBAL.EXE carry, so a caller cannot tell an
// unknown name from those two by the rule alone; FindHelpPage tells them apart.
ParameterRule ParameterRuleOf(std::string_view entryName) {
  const HelpPage* page = FindHelpPage(entryName);
  return page != nullptr ? page->parameters : kRefusedSilently;
}

// An empty result and a blank row are different answers. Rows 6 and 18 and rows outside the area
// fall through to the empty text, while a blank row inside a page comes back as 58 blanks.
std::string HelpPageRow(const HelpPage& page, int row) {
  if (row == kHelpFirstRow) return Padded(std::string(kTitleIndent) + std::string(Title(page)));
  // Row 7 reads about[0], row 10 the example in about[3], and row 17 about[10], the last element.
  // The bounds in the condition keep the index inside the array, so they have to change together
  // with its size.
  if (row >= 7 && row <= 17) return Padded(page.about[static_cast<std::size_t>(row - 7)]);
  if (row == 19) {
    // A page without switches still gives full blank rows for 19 to 22, so that the switches of a
    // page shown earlier can be overwritten.
    if (!page.hasSwitches) return Padded("");
    return Padded(std::string(kSwitchesHeading) + (page.allDrives ? std::string(kAllDrives) : std::string()));
  }
  if (row >= 20 && row <= kHelpLastRow) {
    // Row 20 reads switches[0] and row 22 switches[2]. kHelpLastRow therefore bounds the index
    // too: raising it without enlarging the array would read past the end.
    return Padded(page.hasSwitches ? page.switches[static_cast<std::size_t>(row - 20)] : "");
  }
  return {};
}

// The colour depends on the row alone, not on the page, so row 10 gets 11 even where a page such
// as README.EXE has nothing there. Row 19 gets its heading's colour as a whole; a caller that
// wants the "/A" part in 14 has to split the row at HelpRowAllDrivesPart.
int HelpPageRowColour(int row) { return row == kHelpFirstRow || row == 10 || row == 19 ? 11 : 14; }

// Gives 32 for a page with the addition: 31 characters of heading, then 1 for the blank that
// kAllDrives begins with, which lands on the "/". The condition has to match the one HelpPageRow
// uses for row 19, or the offset would point into padding.
std::size_t HelpRowAllDrivesPart(const HelpPage& page) {
  return page.hasSwitches && page.allDrives ? kSwitchesHeading.size() + 1 : std::string::npos;
}
