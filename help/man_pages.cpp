// Writes the manual pages at build time: PROGRAM.1 for every program from the
// help table, and vantorelware.7 from the README's sections on the DOS view
// and the exit codes.
//   vt_man_pages OUTPUT_DIRECTORY README.md
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "help/usage.h"

namespace {

constexpr std::string_view kHeaderTail = " \"\" \"Vantorelware 2.01\" \"Vantorelware\"\n";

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

// Markdown's inline `code` and **bold** as bold.
std::string Inline(std::string_view text) {
  std::string out;
  bool bold = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool star = text.compare(i, 2, "**") == 0;
    if (text[i] == '`' || star) {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
      if (star) ++i;
      continue;
    }
    out += EscapedCharacter(text[i]);
  }
  if (bold) out += "\\fR";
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
  out << ".TH " << Upper(help.program) << " 1" << kHeaderTail;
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
  out << ".SH EXIT STATUS\n";
  if (help.answersAsExitCode) {
    out << ".TP\n1 to 10\nThe position of the answer given.\n.TP\n0\nNo answer: an error, or the end of keyboard input.\n";
  } else {
    out << ".TP\n0\nDone, or Q at the paging prompt.\n.TP\n1\nAn error message ended the run"
        << (help.program == "vrep" ? ", or a copy that was found was not replaced" : "") << ".\n"
        << ".TP\n2 to 127\nRuntime error N: a file, device or directory operation failed; N is the DOS error number.\n";
  }
  out << ".TP\n128+N\nEnded by signal N.\n";
  out << ".SH ENVIRONMENT\n"
         ".TP\n.B VTOOLS\nThe configuration file, as a DOS path or a host path beginning with /.\n"
         ".TP\n.B VDRIVES\nDrive letters and their host directories, as C=/;D=/media/usb (unset: C=/).\n"
         ".TP\n.B VPRINTER\nThe printer: a file, a device or |command (unset: |lp \\-s).\n";
  if (help.program == "vglobal") out << ".TP\n.B COMSPEC\nThe command interpreter (unset: $SHELL, or /bin/sh).\n";
  out << ".SH SEE ALSO\n.BR vantorelware (7)\n";
}

// The README's "## TITLE" section, without its heading.
std::vector<std::string> Section(const std::vector<std::string>& readme, std::string_view title) {
  std::vector<std::string> lines;
  // The empty title: what stands before the first section, below the title.
  bool inside = title.empty();
  for (const std::string& line : readme) {
    if (line.starts_with("# ")) continue;
    if (line.starts_with("## ")) {
      inside = line.substr(3) == title;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

// Bullets, tables, code blocks and paragraphs of a README section.
void SectionBody(std::ostream& out, const std::vector<std::string>& lines) {
  bool code = false;
  bool paragraph = false;
  bool tableHeader = true;
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    if (!line.starts_with("|")) tableHeader = true;
    if (line.starts_with("```")) {
      out << (code ? ".fi\n.RE\n" : ".PP\n.RS\n.nf\n");
      code = !code;
      paragraph = false;
      continue;
    }
    if (code) {
      out << Escaped(line) << "\n";
      continue;
    }
    if (line.empty()) {
      paragraph = false;
      continue;
    }
    if (line.starts_with("|")) {
      if (line.find("---") != std::string_view::npos) continue;
      std::vector<std::string> cells;
      std::size_t at = 1;
      while (at < line.size()) {
        std::size_t bar = line.find(" | ", at);
        std::size_t end = bar == std::string_view::npos ? line.rfind('|') : bar;
        std::string cell(line.substr(at, end - at));
        while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        // A table cell's escaped bar.
        for (std::size_t p; (p = cell.find("\\|")) != std::string::npos;) cell.erase(p, 1);
        cells.push_back(cell);
        if (bar == std::string_view::npos) break;
        at = bar + 3;
      }
      // The first row of a table names its columns.
      if (cells.size() >= 2 && !tableHeader) out << ".TP\n" << Inline(cells[0]) << "\n" << Inline(cells[1]) << "\n";
      tableHeader = false;
      paragraph = false;
      continue;
    }
    if (line.starts_with("- ")) {
      line.remove_prefix(2);
      out << ".IP \\(bu 2\n";
      paragraph = true;
    } else if (!paragraph) {
      out << ".PP\n";
      paragraph = true;
    }
    while (line.starts_with(" ")) line.remove_prefix(1);
    out << Inline(line) << "\n";
  }
  if (code) out << ".fi\n.RE\n";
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
    std::cerr << "usage: vt_man_pages OUTPUT_DIRECTORY README.md\n";
    return 2;
  }
  std::string directory = argv[1];
  std::ifstream readmeFile(argv[2]);
  if (!readmeFile) {
    std::cerr << "vt_man_pages: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::string> readme;
  for (std::string line; std::getline(readmeFile, line);) readme.push_back(line);

  for (const ProgramHelp& help : ProgramHelps()) {
    std::ostringstream page;
    ProgramPage(page, help);
    if (!Write(directory + "/" + std::string(help.program) + ".1", page.str())) return 1;
  }

  std::ostringstream suite;
  suite << ".TH VANTORELWARE 7" << kHeaderTail;
  suite << ".SH NAME\nvantorelware \\- DOS-style file utilities on Linux: drives, names, attributes, configuration\n";
  suite << ".SH DESCRIPTION\n";
  SectionBody(suite, Section(readme, ""));
  suite << ".SH THE DOS VIEW OF LINUX\n";
  SectionBody(suite, Section(readme, "The DOS view of Linux"));
  suite << ".SH EXIT STATUS\n";
  SectionBody(suite, Section(readme, "Exit codes"));
  suite << ".SH SEE ALSO\n";
  bool first = true;
  for (const ProgramHelp& help : ProgramHelps()) {
    suite << (first ? "" : ",\n") << ".BR " << help.program << " (1)";
    first = false;
  }
  suite << "\n";
  return Write(directory + "/vantorelware.7", suite.str()) ? 0 : 1;
}
