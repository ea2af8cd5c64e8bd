// Writes the manual pages at build time: PROGRAM.1 for every program from the
// help table, and vantorelware.7, the suite's page, from its text written by
// hand (vantorelware.7.in, all but the header, which carries the version).
//   vt_man_pages OUTPUT_DIRECTORY SUITE_PAGE_TEXT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "help/usage.h"
#include "help/version.h"

namespace {

// The end of a page's .TH line: no date, the suite and its version.
std::string HeaderTail() { return " \"\" \"Vantorelware " + std::string(kSuiteVersion) + "\" \"Vantorelware\"\n"; }

// A character as roff reads it inside a line.
std::string EscapedCharacter(char c) {
  if (c == '\\') return "\\e";
  if (c == '-') return "\\-";
  return std::string(1, c);
}

// A line that would begin with a request's character begins with \& instead.
std::string GuardedLine(std::string line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
  return line;
}

// Text as roff reads it: backslashes escaped, no line taken for a request.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) out += EscapedCharacter(c);
  return GuardedLine(out);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Paragraphs separated by "\n\n"; one that begins with four blanks is an
// example, set as it stands.
void Paragraphs(std::ostream& out, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\n\n", start);
    std::string_view paragraph = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (paragraph.starts_with("    ")) {
      out << ".PP\n.RS\n.nf\n" << Escaped(paragraph.substr(4)) << "\n.fi\n.RE\n";
    } else {
      out << ".PP\n" << Escaped(paragraph) << "\n";
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
}

void ProgramPage(std::ostream& out, const ProgramHelp& help) {
  out << ".TH " << Upper(help.program) << " 1" << HeaderTail();
  out << ".SH NAME\n" << help.program << " \\- " << Escaped(help.summary) << "\n";
  out << ".SH SYNOPSIS\n.B " << help.program << "\n";
  if (!help.synopsis.empty()) out << Escaped(help.synopsis) << "\n";
  out << ".SH DESCRIPTION\n";
  Paragraphs(out, PageText(help));
  Paragraphs(out, help.notes);
  out << ".SH OPTIONS\n";
  for (const SwitchHelp& item : SwitchHelps()) {
    if (!TakesSwitch(help.switchLetters, item.name)) continue;
    out << ".TP\n.B " << Escaped(item.name) << "\n" << Escaped(item.description) << "\n";
  }
  out << ".TP\n.BR /? \", \" \\-\\-help\nPrint this help and end.\n";
  out << ".TP\n.B \\-\\-version\nPrint the program's name and version and end.\n";
  out << ".SH EXIT STATUS\n";
  if (help.answersAsExitCode) {
    out << ".TP\n1 to 10\nThe position of the answer given.\n.TP\n0\nNo answer: an error, or the end of keyboard input.\n";
  } else {
    out << ".TP\n0\n" << (Pages(help) ? "Done, or Q at the paging prompt." : "Done.") << "\n";
    out << ".TP\n1\nAn error message ended the run"
        << (help.program == "vrep" ? ", or a copy that was found was not replaced" : "")
        << (SkipsDirectoriesItMayNotRead(help) ? ", or a directory it may not enter or read was skipped" : "")
        << ".\n"
        << ".TP\n2 to 127\nRuntime error N: a file, device or directory operation failed; N is the DOS error number.\n";
  }
  out << ".TP\n128+N\nEnded by signal N.\n";
  // What the program itself reads: SETUP writes the configuration file and
  // reads none; only the programs that print open the printer, and only the
  // walking ones (they take /A) read directories ahead.
  out << ".SH ENVIRONMENT\n";
  if (help.entryName != "SETUP.EXE") {
    out << ".TP\n.B VTOOLS\nThe configuration file, as a DOS path or a host path beginning with /.\n";
  }
  out << ".TP\n.B VDRIVES\nDrive letters and their host directories, as C=/;D=/media/usb (unset: C=/).\n";
  if (TakesSwitch(help.switchLetters, "/P")) {
    out << ".TP\n.B VPRINTER\nThe printer: a file, a device or |command (unset: |lp \\-s).\n";
  }
  if (TakesSwitch(help.switchLetters, "/A")) {
    out << ".TP\n.B VTHREADS\nThreads that read directories ahead of the walk (unset: one per CPU, at most 4; "
           "1 reads one directory after another).\n";
  }
  if (help.program == "vglobal") out << ".TP\n.B COMSPEC\nThe command interpreter (unset: $SHELL, or /bin/sh).\n";
  out << ".SH SEE ALSO\n.BR vantorelware (7)\n";
}

bool Read(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!file) {
    std::cerr << "vt_man_pages: cannot read " << path << "\n";
    return false;
  }
  text = contents.str();
  return true;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "vt_man_pages: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vt_man_pages OUTPUT_DIRECTORY SUITE_PAGE_TEXT\n";
    return 2;
  }
  std::string directory = argv[1];
  std::string suitePage;
  if (!Read(argv[2], suitePage)) return 1;
  if (!Write(directory + "/vantorelware.7", ".TH VANTORELWARE 7" + HeaderTail() + suitePage)) return 1;
  for (const ProgramHelp& help : ProgramHelps()) {
    std::ostringstream page;
    ProgramPage(page, help);
    if (!Write(directory + "/" + std::string(help.program) + ".1", page.str())) return 1;
  }
  return 0;
}
