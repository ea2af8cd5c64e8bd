#pragma once
// Files through the DOS view. Every call returns kErrorNone or a DOS error;
// the caller decides whether the failure is a failed checked operation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

// A text file read line by line: CR LF or LF line ends, a Ctrl-Z ends the
// file. Lines longer than the limit give their first `limit` characters and
// the rest of the line is skipped. NUL bytes are kept as characters.
class TextReader {
 public:
  TextReader();
  ~TextReader();
  int Open(std::string_view dosPath);
  // The configuration file named by VTOOLS, which may lie where no drive
  // reaches: the environment view then leaves its host path as it is
  // (VTOOLS=/home/me/vt/vtools.cfg), and a DOS path from the environment
  // view never begins with "/". Such a path is opened on the host, any other
  // as a DOS path.
  int OpenConfiguration(std::string_view path);
  bool AtEnd();
  int ReadLine(std::string& line, std::size_t limit = 255);
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A text file created (or emptied) and written: code page 437 texts are
// written as UTF-8, line ends as LF. New files are created in lower case with
// permission 0666 less the umask.
class TextWriter {
 public:
  TextWriter();
  ~TextWriter();
  int Create(std::string_view dosPath);
  bool IsOpen() const;
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  int Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether a file can be opened for reading (a directory cannot).
bool CanOpenForReading(std::string_view dosPath);
// The same for the configuration file (see TextReader::OpenConfiguration).
bool CanOpenConfigurationForReading(std::string_view path);

// Deletes a file; a symbolic link is removed itself, never its target, and a
// directory is refused. A read-only file is refused as DOS refuses it, unless
// the caller asks for it to go as it is: nothing of it is changed before it is
// unlinked, since a change of its mode would reach its other hard links.
enum class ReadOnlyFile { kRefused, kDeleted };
int DeleteFile(std::string_view dosPath, ReadOnlyFile readOnly = ReadOnlyFile::kRefused);
// The same for the entry a search of a directory has just found, deleted
// relative to the searched directory. Whether it goes is decided on a look at
// it taken just before it is unlinked, never on what the search or a worker
// of its took earlier: a file made read-only since the listing is kept as a
// read-only file. Afterwards the search's size, date and read-only bit of
// the entry are that look's, deleted or kept, so that its line shows the
// file as it was when the deletion came to it.
struct FoundFileDeletion {
  int error = 0;              // 0 (kErrorNone): it went
  bool keptReadOnly = false;  // refused as read-only (error 5), nothing else amiss
};
class DirectorySearch;
FoundFileDeletion DeleteFoundFile(DirectorySearch& search, ReadOnlyFile readOnly = ReadOnlyFile::kRefused);

// Binary files moved in blocks, with the count of bytes actually moved.
class BinaryFile {
 public:
  BinaryFile();
  ~BinaryFile();
  int OpenForReading(std::string_view dosPath);
  int OpenForWriting(std::string_view dosPath);  // existing file, not truncated
  int Create(std::string_view dosPath);          // created or emptied
  int Read(void* buffer, std::size_t count, std::size_t& moved);
  int Write(const void* buffer, std::size_t count, std::size_t& moved);
  int Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Free bytes on the current drive; -1 when it cannot be read.
std::int64_t FreeSpace();

}  // namespace dos
