// VDUPS over a tree that no test wrote: a copy of part of /usr/include,
// against an oracle built from `find | sort` over the same copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/runner.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A host name that the DOS view shows as itself, upper-cased: a valid 8.3
// name of ASCII characters.
bool ShownAsItself(const std::string& hostName) {
  static const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
  const std::string name = Upper(hostName);
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : base + extension) {
    if (allowed.find(c) == std::string::npos) return false;
  }
  return true;
}

std::string Command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

using Groups = std::map<std::string, std::set<std::string>>;  // name -> DOS directories

// Every entry of the copy as `find` lists it (type, mode, directory, name),
// sorted. A file counts when it is a regular file shown under its own name,
// in a directory whose every component is shown under its own name, with no
// other entry of its directory taking the same upper-case name, and that is
// not an executable without a dot (shown as .EXE). Directories are given as
// VDUPS shows them ("C:\LINUX\").
std::map<std::pair<std::string, std::string>, bool> Eligible(const std::string& root) {
  const std::string listing = Command("cd '" + root + "' && find . -mindepth 1 -printf '%y\\t%m\\t%h\\t%f\\n' | LC_ALL=C sort");
  struct Entry {
    char type;
    int mode;
    std::string directory, name;
  };
  std::vector<Entry> entries;
  std::map<std::pair<std::string, std::string>, int> upperNames;  // (directory, NAME) -> entries
  std::istringstream stream(listing);
  for (std::string line; std::getline(stream, line);) {
    std::istringstream fields(line);
    Entry entry;
    std::string type, mode;
    std::getline(fields, type, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, entry.directory, '\t');
    std::getline(fields, entry.name);
    entry.type = type.empty() ? '?' : type[0];
    entry.mode = std::stoi(mode, nullptr, 8);
    ++upperNames[{entry.directory, Upper(entry.name)}];
    entries.push_back(entry);
  }
  // Directories shown under their own names, as "./A/B" -> "C:\A\B\".
  std::map<std::string, std::string> shown = {{".", "C:\\"}};
  for (const Entry& entry : entries) {  // sorted: a parent comes before its children
    if (entry.type != 'd') continue;
    auto parent = shown.find(entry.directory);
    if (parent == shown.end() || !ShownAsItself(entry.name) || upperNames[{entry.directory, Upper(entry.name)}] != 1)
      continue;
    shown[entry.directory + "/" + entry.name] = parent->second + Upper(entry.name) + "\\";
  }
  std::map<std::pair<std::string, std::string>, bool> eligible;
  for (const Entry& entry : entries) {
    auto directory = shown.find(entry.directory);
    if (directory == shown.end() || entry.type == 'd') continue;
    const bool executableWithoutDot = (entry.mode & 0111) != 0 && entry.name.find('.') == std::string::npos;
    eligible[{directory->second, Upper(entry.name)}] = entry.type == 'f' && ShownAsItself(entry.name) &&
                                                      upperNames[{entry.directory, Upper(entry.name)}] == 1 &&
                                                      !executableWithoutDot;
  }
  return eligible;
}

TEST(VdupsRealTreeTest, FindsTheRepeatedNamesThatFindAndSortFind) {
  // The kernel's headers and the system's headers around them repeat many
  // names; the directory of the architecture's headers gets an alias.
  const std::vector<std::string> parts = {"linux", "asm-generic", "sound", "rdma", "misc",
                                          "mtd",   "scsi",        "xen",   "net",   "netinet", "netpacket",
                                          "protocols", "rpc",     "video", "arpa",  "x86_64-linux-gnu"};
  vt_test::FixtureTree tree, out;
  // Only what this system has is copied.
  std::string copy = "cd /usr/include && cp -a";
  for (const std::string& part : parts) {
    if (std::system(("test -d '/usr/include/" + part + "'").c_str()) == 0) copy += " '" + part + "'";
  }
  if (std::system(("test -d /usr/include/linux && " + copy + " '" + tree.Root() + "/' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no /usr/include/linux to copy";
  }
  const auto eligible = Eligible(tree.Root());

  // The oracle: names found in two or more directories, among the eligible.
  Groups expected;
  for (const auto& [place, counts] : eligible) {
    if (counts) expected[place.second].insert(place.first);
  }
  for (auto it = expected.begin(); it != expected.end();) it = it->second.size() < 2 ? expected.erase(it) : ++it;
  ASSERT_GT(expected.size(), 20u) << "the copy holds too few repeated names to show anything";

  vt_test::RunOptions options;
  options.arguments = {"/R=D:\\DUPS.TXT", "/N"};
  options.environment = {{"VDRIVES", "C=" + tree.Root() + ";D=" + out.Root()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("vdups", options);
  ASSERT_EQ(result.exitCode, 0) << result.error;

  // VDUPS's groups, each location kept only where the oracle can tell.
  Groups found;
  std::string name;
  std::istringstream report(out.Read("dups.txt"));
  for (std::string line; std::getline(report, line);) {
    if (line.rfind("    C:\\", 0) == 0) {
      const std::string directory = line.substr(4, line.find(' ', 4) - 4);
      auto place = eligible.find({directory, name});
      if (place != eligible.end() && place->second) found[name].insert(directory);
    } else if (!line.empty() && line[0] != ' ' && line[0] != '-') {
      name = line;
    }
  }
  for (auto it = found.begin(); it != found.end();) it = it->second.size() < 2 ? found.erase(it) : ++it;
  EXPECT_EQ(found, expected);
}

}  // namespace
