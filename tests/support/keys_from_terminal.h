#pragma once
// A program whose keys come from a pseudo-terminal while its screen goes into
// a pipe (`program > file` typed at a terminal): the questions it asks must
// then reach standard error.
#include <string>
#include <utility>
#include <vector>

namespace vt_test {

class KeysFromTerminal {
 public:
  // The environment is the clean one of Run, with `environment` added; an
  // empty working directory leaves the test's own.
  KeysFromTerminal(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                   const std::string& workingDirectory = "");
  ~KeysFromTerminal();
  KeysFromTerminal(const KeysFromTerminal&) = delete;
  KeysFromTerminal& operator=(const KeysFromTerminal&) = delete;

  // Reads standard error until it holds the text; false after the timeout.
  bool WaitForError(const std::string& text, int milliseconds = 5000);
  void Type(const std::string& keys);
  // Reads the rest of both outputs and waits for the end: the exit code, or
  // 128 + N for signal N.
  int Finish(std::string& output);
  const std::string& Error() const { return error_; }

 private:
  int master_ = -1, out_ = -1, err_ = -1;
  int pid_ = -1;
  std::string error_;
};

}  // namespace vt_test
