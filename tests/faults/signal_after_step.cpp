// Preloaded into a program by the tests: right after the Nth of the calls
// that change a file (an extended attribute set, a mode changed, an entry
// unlinked), counted over all of them and whether they succeed or not, the
// program is sent a signal, so that it arrives at that very point of an act
// of more than one step. VT_SIGNAL_AFTER_STEP is "N:SIGNAL" ("2:15").
// With VT_STOP_AT_STORED_READ set, the program stops itself (SIGSTOP) at its
// first read of an entry's stored DOS attributes by name, which is where a
// search takes the attributes it shows: the test changes the file meanwhile.
// With VT_STOP_AT_COPY set, it stops itself at its first copy of a file's
// bytes (copy_file_range), so that the test changes a target mid-copy.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int StepToSignalAfter(int& signalNumber) {
  const char* setting = std::getenv("VT_SIGNAL_AFTER_STEP");
  if (setting == nullptr) return 0;
  char* rest = nullptr;
  const long step = std::strtol(setting, &rest, 10);
  if (rest == nullptr || *rest != ':') return 0;
  signalNumber = static_cast<int>(std::strtol(rest + 1, nullptr, 10));
  return static_cast<int>(step);
}

void AfterStep() {
  static int signalNumber = 0;
  static const int step = StepToSignalAfter(signalNumber);
  static int steps = 0;
  if (step > 0 && ++steps == step) {
    const int saved = errno;
    kill(getpid(), signalNumber);
    errno = saved;
  }
}

void BeforeStoredRead(const char* attribute) {
  static bool stopped = false;
  if (stopped || attribute == nullptr || std::strcmp(attribute, "user.DOSATTRIB") != 0) return;
  if (std::getenv("VT_STOP_AT_STORED_READ") == nullptr) return;
  stopped = true;
  const int saved = errno;
  kill(getpid(), SIGSTOP);
  errno = saved;
}

void BeforeCopy() {
  static bool stopped = false;
  if (stopped || std::getenv("VT_STOP_AT_COPY") == nullptr) return;
  stopped = true;
  const int saved = errno;
  kill(getpid(), SIGSTOP);
  errno = saved;
}

template <typename Function>
Function Real(const char* symbol) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static auto real = Real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  const int result = real(fd, name, value, size, flags);
  AfterStep();
  return result;
}

extern "C" int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  static auto real = Real<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr");
  const int result = real(path, name, value, size, flags);
  AfterStep();
  return result;
}

extern "C" int fchmod(int fd, mode_t mode) {
  static auto real = Real<int (*)(int, mode_t)>("fchmod");
  const int result = real(fd, mode);
  AfterStep();
  return result;
}

extern "C" int chmod(const char* path, mode_t mode) {
  static auto real = Real<int (*)(const char*, mode_t)>("chmod");
  const int result = real(path, mode);
  AfterStep();
  return result;
}

extern "C" int unlinkat(int directory, const char* path, int flags) {
  static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  const int result = real(directory, path, flags);
  AfterStep();
  return result;
}

extern "C" ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  static auto real = Real<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr");
  BeforeStoredRead(name);
  return real(path, name, value, size);
}

extern "C" ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) {
  static auto real = Real<ssize_t (*)(const char*, const char*, void*, size_t)>("lgetxattr");
  BeforeStoredRead(name);
  return real(path, name, value, size);
}

// getxattrat has no wrapper of its own: it comes through syscall, its
// attribute's name the fourth argument.
extern "C" long syscall(long number, ...) {
  static auto real = Real<long (*)(long, ...)>("syscall");
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
  constexpr long kGetxattrat = 464;
  if (number == kGetxattrat) BeforeStoredRead(reinterpret_cast<const char*>(a[3]));
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t length,
                                   unsigned int flags) {
  static auto real = Real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int)>("copy_file_range");
  BeforeCopy();
  return real(in, inOffset, out, outOffset, length, flags);
}
