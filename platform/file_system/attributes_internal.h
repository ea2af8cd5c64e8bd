#pragma once
// The attribute byte of host entries, and where hidden, system and archive
// are kept.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

struct DirHandle;

// The attribute byte of entry `hostName` of an open directory: `st` is the
// stat of what it shows (a link followed only when `followLink`, where the
// listing showed a link).
std::uint8_t AttributesOf(const DirHandle& directory, const std::string& hostName, const struct stat& st,
                          bool followLink = true);
// The same for a directory descriptor (any thread).
std::uint8_t AttributesAt(int directoryFd, const std::string& hostName, const struct stat& st,
                          bool followLink = true);

struct AttributeChange;
struct TableEntry;

// Changes the attributes of entry `entry` of a listing of the open directory
// `directoryFd` as ChangeFoundAttributes (search.h) says.
int ChangeListedEntryAttributes(int directoryFd, const TableEntry& entry, const AttributeChange& change,
                                std::uint8_t& before, std::uint8_t& after);

// Where hidden, system and archive live, as Wine and Samba keep them.
inline constexpr const char* kXattrName = "user.DOSATTRIB";

// The extended attribute `attribute` of entry `name` of an open directory,
// read with getxattrat where the kernel has it, so that no host path is
// resolved again: the length read, or -1 with errno set. kAskByPath when the
// kernel lacks the call or a filter forbids it: the caller asks by path.
inline constexpr long kAskByPath = -2;
long GetAttributeAt(int directoryFd, const std::string& name, bool followLink, const char* attribute, char* buffer,
                    std::size_t size);
// The attribute byte of the entry `held` is an O_PATH descriptor of (opened
// by `hostName`, its stat `st`), read through the descriptor: no name is
// looked up again. False for a link, or where the descriptor path cannot
// be read (the caller asks by name).
bool AttributesOfHeld(int held, const std::string& hostName, const struct stat& st, std::uint8_t& attributes);

// The permission bits of a file made read-only or writable, as the
// read-only attribute sets them: no write bit at all, or write permission
// where there is read permission as the umask allows (at least the owner's).
// Bits change only when read-only really changes.
mode_t ModeWithReadOnly(mode_t mode, bool readOnly);

}  // namespace dos
