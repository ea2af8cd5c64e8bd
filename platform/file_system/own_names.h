#pragma once
// The name a file has of its own in the DOS view, for comparing files of
// different directories: an alias is numbered per directory, so LONGNA~1.TXT
// here and there may be two unrelated files, and one file may be LONGNA~1.TXT
// here and LONGNA~2.TXT there.
#include <string>
#include <string_view>

namespace dos {

class DirectorySearch;

// The host name in code page 437, upper case as the DOS view upper-cases,
// without the dots it ends in, and with ".EXE" where the view gives it one:
// two files have the same own name when DOS would take their names for one.
// For a name that needs no alias it is the DOS name itself. A name with a
// character code page 437 lacks, or bytes that are not UTF-8, gives a text
// that begins with "/" (which no host name holds) and keeps those bytes, so
// that it equals only the same name in another case.
std::string OwnName(std::string_view hostName, bool gainsExe);
// The own name of a search's current entry.
std::string OwnName(const DirectorySearch& entry);
// An own name as a line shows it: itself, or for one beginning with "/"
// the code page 437 form with "_" for every character it lacks.
std::string ShownOwnName(std::string_view ownName);
// The own name and the DOS name of the file a DOS path names (a long host
// name typed in full included). kErrorFileNotFound when there is none; the
// errors of a path otherwise.
int OwnNameOfPath(std::string_view dosPath, std::string& ownName, std::string& dosName);

}  // namespace dos
