#pragma once
// A text file that replaces another only once it is complete: the lines go to
// the platform's new file beside the target (replacing_file.h, as VREP's
// copies do), and Commit puts that in the target's place, with the target's
// owner, group, mode, access control list and extended attributes. Until
// then the target stays as it was, and a replacement that is not committed
// (abandoned, the program ended or interrupted) leaves no file behind.
#include <memory>
#include <string>
#include <string_view>

namespace dos {

class TextReplacement {
 public:
  TextReplacement();
  ~TextReplacement();  // abandons what was not committed
  TextReplacement(const TextReplacement&) = delete;
  TextReplacement& operator=(const TextReplacement&) = delete;

  // Starts the new content of `path`: a DOS path, or on this platform a host
  // directory beginning with "/" and a DOS name (the file of that name in
  // any case, else a new one in lower case, as under a DOS path). A
  // replacement begun before is abandoned first. Errors as creating or
  // emptying the file would give them: 3 when its directory is missing, 5
  // for a directory, a FIFO or device, a read-only file (whoever asks), or
  // a file the user could not have written.
  int Begin(std::string_view path);
  // Code page 437 texts, written as UTF-8, each line ended by CR LF as the
  // configuration file's lines are.
  int WriteLine(std::string_view text);
  // Writes everything out and puts the new file in the target's place,
  // with what the target has by then.
  int Commit();
  void Abandon();
  // The target's host path, once begun.
  const std::string& HostPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dos
