#pragma once
// A text file that replaces another only once it is complete: the lines go to
// a new file beside the target, and Commit renames that over the target. Until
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

  // Starts the new content of `path`: a DOS path (a new file's host name in
  // lower case), or on this platform a host path beginning with "/". A
  // replacement begun before is abandoned first. Errors as creating the file
  // would give them: 3 when its directory is missing, 5 for a directory.
  int Begin(std::string_view path);
  // Code page 437 texts, written as UTF-8 with the host's line end.
  int WriteLine(std::string_view text);
  // Writes everything out and renames the new file over the target.
  int Commit();
  void Abandon();
  // The target's host path, once begun.
  const std::string& HostPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

namespace internal {
// The named new file of a replacement in progress (SETUP's file, VREP's copy
// where the file system has no unnamed files), which every way out of the
// program removes: a signal, an error exit, a normal end. One at a time.
void HoldPendingNewFile(int directoryFd, const char* name);
void ReleasePendingNewFile();
// Removes it; only system calls that a signal handler may make. The
// program's ways out call it.
void RemovePendingReplacement();
}  // namespace internal

}  // namespace dos
