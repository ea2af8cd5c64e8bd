// The alias generator over a directory of host names: names outside ASCII,
// invalid UTF-8, executables without a dot. Every result must be a valid 8.3
// name, unique in its directory, and the same on a second run; a plain name
// (a case twin's) is the name another entry holds. A host name typed is its
// code page 437 form where that is exact, and has a DEL where it is not.
// Programs read without their execute bits are named, once each bit that
// matters is asked for, as if every bit had been known.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<dos::HostEntry> entries;
  std::vector<bool> undecided;
  std::set<std::string> seen;
  std::string name;
  std::uint8_t kind = 0;
  auto finish = [&] {
    // A directory holds each host name once, and never "." or "..".
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        seen.insert(name).second) {
      entries.push_back({name, (kind & 1) != 0, (kind & 2) != 0 && (kind & 1) == 0});
      undecided.push_back((kind & 5) == 4 && name.find('.') == std::string::npos);
    }
    name.clear();
  };
  for (std::size_t i = 0; i < size && entries.size() < 64; ++i) {
    if (data[i] == 0) {
      finish();
      kind = i + 1 < size ? data[++i] : 0;
    } else {
      name += static_cast<char>(data[i]);
    }
  }
  finish();

  std::vector<std::string> names = dos::MakeDosNames(entries);
  if (names.size() != entries.size()) std::abort();
  std::set<std::string> unique;
  for (const std::string& dosName : names) {
    if (!dos::IsValidShortName(dosName)) std::abort();
    if (!unique.insert(dosName).second) std::abort();
  }
  if (dos::MakeDosNames(entries) != names) std::abort();
  std::vector<std::string> twinPlainNames;
  if (dos::MakeDosNames(entries, &twinPlainNames) != names || twinPlainNames.size() != names.size()) std::abort();
  for (std::size_t i = 0; i < twinPlainNames.size(); ++i) {
    if (twinPlainNames[i].empty()) continue;
    if (twinPlainNames[i] == names[i] || unique.count(twinPlainNames[i]) == 0) std::abort();
  }
  for (const dos::HostEntry& entry : entries) {
    std::string exact;
    const std::string typed = dos::TypedTextToCp437(entry.hostName);
    // A control byte is typed as its code, which a host name holds only as
    // the glyph of that code.
    const bool controlByte = std::any_of(entry.hostName.begin(), entry.hostName.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
    if (dos::Utf8ToCp437(entry.hostName, exact) ? typed != exact
                                                : typed.find(dos::kUnknownTypedCharacter) == std::string::npos &&
                                                      !controlByte)
      std::abort();
  }

  std::vector<dos::NameInput> lazy;
  for (std::size_t i = 0; i < entries.size(); ++i)
    lazy.push_back({entries[i].hostName, entries[i].isDirectory, undecided[i] ? false : entries[i].isExecutable,
                    static_cast<bool>(undecided[i])});
  const char* masks[] = {"*.BAK", "*.EXE", "*", "A*"};
  const std::string mask = size > 0 && data[0] % 5 < 4 ? masks[data[0] % 5] : "";
  std::vector<int> asked(entries.size(), 0);
  std::vector<std::string> lazyNames;
  std::vector<dos::TwinPlainName> lazyTwins;
  std::vector<dos::UndecidedName> left;
  dos::NameDirectory(
      lazy, lazyNames, lazyTwins, left,
      [&](std::size_t i) {
        if (++asked[i] > 1) std::abort();
        return entries[i].isExecutable;
      },
      [&](std::string_view dosName) { return !mask.empty() && dos::MatchesMask(dosName, mask); });
  for (const dos::UndecidedName& u : left) {
    if (!u.alone) std::abort();
    if (!mask.empty() && (dos::MatchesMask(lazyNames[u.index], mask) || dos::MatchesMask(u.programName, mask)))
      std::abort();
    if (entries[u.index].isExecutable) lazyNames[u.index] = u.programName;
  }
  if (lazyNames != names) std::abort();
  return 0;
}
