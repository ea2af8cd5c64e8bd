// The help text of every program, beside the menu shell's pages.
#include "help/usage.h"

#include "help/help_pages.h"

namespace {

// The order here is the order in which the usage text and the manual pages list the switches.
// TakesSwitch reads a row's first character, and after a slash the second, to decide which
// programs show it, so every name must begin with "/" and its letter, or with a sign. SwitchesOf
// sets names in a column of 13; the longest, the attribute rows, take 11.
constexpr SwitchHelp kSwitches[] = {
    {"/A", "Search every drive from this one on, each from its root."},
    {"/E=path", "Skip this directory and everything below it (up to 10 of them)."},
    {"/M", "Mono off: colours on (or off again, when the configuration file turned them on)."},
    {"/N", "Non-stop: no pause after each screenful."},
    {"/O", "Override: act on read-only files too."},
    {"/P", "Print: copy the listing to the printer (VPRINTER; unset, lp -s)."},
    {"/Q", "Question: ask before entering each directory (Y, N, or S to stop asking)."},
    {"/R=path", "Report: copy the listing into this file (created afresh); a second /R closes it."},
    {"/S", "Subdirectories: toggles the search below the directory (on by default, so /S searches one directory)."},
    {"/T", "Transfer: give every replaced file the source's attributes."},
    {"/X", "eXempt off: forget every exclusion, the configuration file's included."},
    {"/Z", "Pause: wait for a key before ending (the menu shell adds it)."},
    {"+R +H +S +A", "Set read-only, hidden, system, archive."},
    {"-R -H -S -A", "Clear read-only, hidden, system, archive."},
};

// One row per program; the program name also becomes the file name of its manual page. An empty
// entry name means there is no menu page to draw on, so the notes must then describe the program
// alone. Notes separate paragraphs with "\n\n" and are wrapped later. The switch letters pick the
// rows of kSwitches, where "+" stands for both attribute rows. The last two texts are a passage of
// the menu page and what replaces it, both empty where the page is right as it stands.
constexpr ProgramHelp kPrograms[] = {
    {"vdirrun", "VDIRRUN.EXE", "list the files of a directory that can be run",
     "[d:][path] [switches]",
     "Runnable are .BAT, .COM and .EXE files; a Linux program without a dot in "
     "its name is listed as NAME.EXE. Without a path the current directory is "
     "listed.",
     "MNPRZ", false, "", ""},
    {"vfind", "VFIND.EXE", "find files by mask in a directory, a tree or on every drive",
     "[d:][path]mask [switches]",
     "The mask is a DOS mask (* and ?) matched against the 8.3 names the DOS "
     "view shows. Without /A the search starts in the given directory, not in "
     "the root.\n\nQuote the mask at a Linux shell: vfind '*.bak'.",
     "AEMNPQRSXZ", false, "", ""},
    {"vdelbut", "VDELBUT.EXE", "delete every file of a directory but those matching a mask",
     "[d:][path]mask [switches]",
     "VDELBUT works on one directory only: the example deletes, in the root "
     "directory of C:, every file that does not match *.COM. Subdirectories are "
     "never entered, listed or deleted, and a symbolic link is deleted as a "
     "link, never its target. It asks before it deletes anything; with /N "
     "(non-stop) it does not ask.\n\nA read-only file is skipped unless /O is "
     "given. A mask that matches no file deletes nothing.",
     "MNOPRZ", false,
     "Will search all of C: drive for files not matching *.COM and delete them.",
     "Will delete every file of the root directory of C: that does not match *.COM."},
    {"vflag", "VFLAG.EXE", "show and change file attributes",
     "[d:][path]mask [+R|-R] [+H|-H] [+S|-S] [+A|-A] [switches]",
     "All four attributes can be changed: +R, +H, +S and +A set read-only, "
     "hidden, system and archive, -R, -H, -S and -A clear them (read-only is "
     "the write permission bits; hidden, system and archive live in the "
     "user.DOSATTRIB extended attribute, as Wine and Samba keep them). "
     "Directories and symbolic links are listed but never changed. Each line "
     "shows the attributes as they are after the change; a change the system "
     "refused is reported, and VFLAG then ends with exit code 1.",
     "MNPRZ+", false,
     "ReadOnly and Hidden are the only attributes that can be changed with this utility.",
     "ReadOnly, Hidden, System and Archive can all be changed with this utility."},
    {"vdups", "VDUPS.EXE", "list file names present in two or more directories",
     "[d:[path]] [switches]",
     "Without a drive the tree below the current directory is searched; with a "
     "drive (D: or D:\\ANY\\PATH) all of that drive from its root.",
     "AEMNPRZ", false, "", ""},
    {"vrep", "VREP.EXE", "replace every copy of a file in a tree",
     "[d:][path]file [switches]",
     "Every file of the source's name in the current directory and below it "
     "is replaced with a copy of the source; the source itself and "
     "directories of that name are never touched. The copy is written beside "
     "the target and renamed over it only when it is complete, so a full disk "
     "or an interruption leaves the target as it was; it needs room for the "
     "whole file while the old one still exists. A target with other hard "
     "links is replaced under this name only: the other names keep the old "
     "content. Symbolic links are passed over.",
     "AEMNOPQRSTXZ", false, "", ""},
    {"vglobal", "VGLOBAL.EXE", "run a command in every directory of a tree",
     "\"command\" [switches]",
     "The command runs through the interpreter COMSPEC names (unset: $SHELL, "
     "or /bin/sh) as -c command, whole, in the current directory and then in "
     "every directory below it. Quote it for the Linux shell: vglobal 'ls -l' "
     "/N. Its exit status stops nothing; Ctrl-C ends the command and VGLOBAL. "
     "The whole tree is always walked: /S changes nothing.",
     "AEMNPQRXZ", false, "", ""},
    {"vask", "", "ask a question in a script; the answer is the exit code",
     "\"question\" responses",
     "Shows the question and waits for one of the responses (one character "
     "each, separated by commas, at most 10): the exit code is the position "
     "of the key pressed, 1 to 10. Example: vask 'Continue?' Y,N ends with 1 "
     "for Y and 2 for N.\n\nVASK reads no switches: everything after the "
     "question is the list of responses.",
     "", true, "", ""},
    {"vshell", "", "the menu that describes and starts the suite's programs",
     "[/M]",
     "Shows the programs found in the suite directory (the directory of the "
     "configuration file that VTOOLS names when it holds any, else the one "
     "vshell is installed in) with a help page each; Enter asks for the "
     "parameters and starts the selected one, Esc leaves. It needs a "
     "terminal of 79x24 or more that can place the cursor (not TERM=dumb); "
     "elsewhere it says why on standard error and ends with 1.",
     "M", false, "", ""},
    {"vantorelware-setup", "SETUP.EXE", "write the suite's configuration file",
     "",
     "Asks for the file's name and directory and a few preferences, shows a "
     "summary, and writes the file only after it is confirmed; an existing "
     "file stays as it was until then. Apart from /?, --help and --version it reads no "
     "command line. In the menu "
     "shell it is SETUP.EXE, in a suite directory the file setup.",
     "", false, "", ""},
};


// Fills one paragraph greedily: words gather in a line until the next would pass the width, then
// the line is flushed. The paragraph must hold no line break, since only blanks separate words. A
// word longer than the width is not split but gets a line of its own. An empty paragraph adds
// nothing.
void AppendParagraph(std::string& out, std::string_view paragraph, std::size_t width) {
  // An example keeps its four blanks and is never wrapped, however long, so that it can be copied
  // as it stands.
  if (paragraph.starts_with("    ")) {
    out += std::string(paragraph) + "\n";
    return;
  }
  std::string line;
  std::size_t at = 0;
  while (at < paragraph.size()) {
    std::size_t space = paragraph.find(' ', at);
    std::string_view word = paragraph.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    // The 1 is the blank that would join the word on. With width 76, a line of 70 takes a word of
    // 5 (70 + 1 + 5 = 76) but not one of 6. The test for an empty line keeps an overlong word from
    // flushing a blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line.clear();
    }
    // Two blanks after a full stop stay, as the page has them.
    if (!word.empty() || !line.empty()) {
      // Two blanks in a row give an empty word between them: "a." becomes "a. " and then "a.  b".
      // An empty word at the start of a line is dropped, so no wrapped line begins with a blank.
      if (!line.empty()) line += ' ';
      line.append(word);
    }
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) out += line + "\n";
}

}  // namespace

std::span<const ProgramHelp> ProgramHelps() { return kPrograms; }

// Compares exactly, case included. The pointer leads into the constant table, so it stays good for
// the whole run and the caller must not free it; null means no such program.
const ProgramHelp* FindProgramHelp(std::string_view program) {
  for (const ProgramHelp& help : kPrograms) {
    if (help.program == program) return &help;
  }
  return nullptr;
}

std::span<const SwitchHelp> SwitchHelps() { return kSwitches; }

// Reduces a switch name to one letter and looks for it among a program's letters. "/E=path" gives
// E, while "+R +H +S +A" and "-R -H -S -A" both give "+", so "MNPRZ+" takes both attribute rows
// and refuses /E. The name must not be empty, and one that begins with a slash needs a letter
// after it.
bool TakesSwitch(std::string_view letters, std::string_view switchName) {
  char letter = switchName[0] == '/' ? switchName[1] : '+';
  return letters.find(letter) != std::string_view::npos;
}


// Builds the switch list in table order, whatever the order of the letters. No letters give the
// empty text, by which UsageText knows to leave the whole section out.
std::string SwitchesOf(std::string_view letters) {
  std::string out;
  for (const SwitchHelp& item : kSwitches) {
    if (!TakesSwitch(letters, item.name)) continue;
    std::string name(item.name);
    if (name.size() < 13) name.resize(13, ' ');
    // Descriptions wrap under themselves, so the list stays in 80 columns.
    std::string description = FilledText(item.description, 62);
    // Two blanks, the name's 13 and one more make 16 columns; with 62 of description a line ends
    // at column 78 at most.
    std::string indent = "  " + name + " ";
    std::size_t start = 0;
    while (start < description.size()) {
      // FilledText ends each line with a line break, so one is always found here and the loop
      // stops right after the last line.
      std::size_t end = description.find('\n', start);
      out += indent + description.substr(start, end - start) + "\n";
      // Only the first line carries the name; the following ones get 16 blanks, which must match
      // the width of the first indent.
      indent = std::string(16, ' ');
      start = end + 1;
    }
  }
  return out;
}

// A fixed list of names, not derived from the switch letters: vdirrun is in it although it takes
// no /A. Both the usage text and the manual page word exit code 1 by it, so a new program that
// skips directories has to be added here.
bool SkipsDirectoriesItMayNotRead(const ProgramHelp& help) {
  for (std::string_view program : {"vfind", "vdirrun", "vdups", "vrep", "vglobal"})
    if (help.program == program) return true;
  return false;
}

// Paging is read off the /N letter, so giving a program that letter also changes its text for exit
// code 0.
bool Pages(const ProgramHelp& help) { return TakesSwitch(help.switchLetters, "/N"); }

std::string SwitchesHeading(const ProgramHelp& help) {
  // The menu shell reads its first parameter only, as a switch.
  if (help.program == "vshell") return "Switch (the first parameter only; the others are not read):";
  std::string toggles;
  // Only switches that turn a setting around are named here; E, R, X, Z and "+" are left out. The
  // letters come in this string's order: "MNPRZ" gives "/M, /N, /P".
  for (char letter : std::string_view("AMNOPQST")) {
    if (help.switchLetters.find(letter) == std::string_view::npos) continue;
    toggles += toggles.empty() ? "/" : ", /";
    toggles += letter;
  }
  if (toggles.empty()) return "Switches (in either case):";
  return "Switches (in either case; " + toggles +
         " turn their setting around, so that one given twice cancels itself):";
}

// Turns the fixed rows of the menu page back into flowing paragraphs, separated by "\n\n" and with
// no break at the end, the form that FilledText and the manual page writer both expect. A program
// without a page gives the empty text.
std::string PageText(const ProgramHelp& help) {
  const HelpPage* page = help.entryName.empty() ? nullptr : FindHelpPage(help.entryName);
  if (page == nullptr) return "";
  std::string out;
  std::string paragraph;
  // Closes the paragraph gathered so far. Because an empty one is ignored, blank rows at the
  // start, at the end or in succession leave no empty paragraphs.
  auto finish = [&] {
    if (paragraph.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += paragraph;
    paragraph.clear();
  };
  for (std::string_view row : page->about) {
    if (row.empty()) {
      finish();
      continue;
    }
    std::size_t first = row.find_first_not_of(' ');
    // The page's example row stands indented by eleven blanks.
    if (first >= 8) {
      finish();
      paragraph = "    " + std::string(row.substr(first));
      finish();
      continue;
    }
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += row.substr(first);
  }
  finish();
  if (!help.pageSays.empty()) {
    // Searched only after the rows are joined, so the passage may span several rows but must be
    // written with single blanks where they meet. If it is not found, the page text stays
    // unchanged without any notice.
    std::size_t at = out.find(help.pageSays);
    if (at != std::string::npos) out.replace(at, help.pageSays.size(), help.pageShouldSay);
  }
  return out;
}

// Wraps each paragraph and puts a blank line between them: "a\n\nb" becomes "a\n\nb\n". Text that
// is not empty comes back ending in a line break, which callers rely on when they append the next
// part.
std::string FilledText(std::string_view paragraphs, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  while (start < paragraphs.size()) {
    std::size_t end = paragraphs.find("\n\n", start);
    if (!out.empty()) out += "\n";
    AppendParagraph(out, paragraphs.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                    width);
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return out;
}

// Puts the whole help together in the order usage, page, notes, switches, first parameters, exit
// codes. Text is filled to 76 columns.
std::string UsageText(const ProgramHelp& help) {
  std::string out = "Usage: " + std::string(help.program);
  if (!help.synopsis.empty()) {
    out += ' ';
    out.append(help.synopsis);
  }
  out += "\n\n";
  std::string page = PageText(help);
  // The filled page already ends its last line, so the extra line break makes the blank line
  // before the notes; without a page none is added.
  if (!page.empty()) out += FilledText(page, 76) + "\n";
  out += FilledText(help.notes, 76);
  std::string switches = SwitchesOf(help.switchLetters);
  if (!switches.empty()) {
    out += '\n';
    out += FilledText(SwitchesHeading(help), 76);
    out += switches;
  }
  out += "\nAs the first parameter, instead of a run:\n"
         "  /?, --help    Print this help and end.\n"
         "  --version     Print the program's name and version and end.\n";
  out += "\nExit codes:\n";
  // A program whose exit code is its answer uses 1 to 10 for positions, so the error meanings of
  // the other programs must not be printed for it. The signal line below holds for both kinds.
  if (help.answersAsExitCode) {
    out += "  1 to 10  the position of the answer given\n"
           "  0        no answer: an error, or the end of keyboard input\n";
  } else {
    out += Pages(help) ? "  0        done (or Q at the paging prompt)\n" : "  0        done\n";
    out += SkipsDirectoriesItMayNotRead(help) ? "  1        an error message ended the run, or a directory was skipped\n"
                                              : "  1        an error message ended the run\n";
    out += "  2-127    Runtime error N: an operation failed (N is the DOS error number)\n";
  }
  out += "  128+N    ended by signal N\n";
  return out;
}

// Compares exactly, so "--HELP" is not a request for help. --version is not covered here.
bool AsksForHelp(std::string_view firstParameter) { return firstParameter == "/?" || firstParameter == "--help"; }
