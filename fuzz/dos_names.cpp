// The alias generator over a directory of host names: names outside ASCII,
// invalid UTF-8, executables without a dot. Every result must be a valid 8.3
// name, unique in its directory, and the same on a second run; a plain name
// (a case twin's) is the name another entry holds. A host name typed is its
// code page 437 form where that is exact, and has a DEL where it is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<dos::HostEntry> entries;
  std::set<std::string> seen;
  std::string name;
  std::uint8_t kind = 0;
  auto finish = [&] {
    // A directory holds each host name once, and never "." or "..".
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        seen.insert(name).second) {
      entries.push_back({name, (kind & 1) != 0, (kind & 2) != 0 && (kind & 1) == 0});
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
    if (dos::Utf8ToCp437(entry.hostName, exact) ? typed != exact
                                                : typed.find(dos::kUnknownTypedCharacter) == std::string::npos)
      std::abort();
  }
  return 0;
}
