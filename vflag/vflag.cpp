// VFLAG: lists the entries of one directory that match a file mask and sets
// or clears their read-only, hidden, system and archive attributes as the
// command line asks.
#include "vflag/vflag.h"

#include <cstdint>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"

namespace {

constexpr std::uint8_t kChangeableBits =
    dos::kAttributeReadOnly | dos::kAttributeHidden | dos::kAttributeSystem | dos::kAttributeArchive;

struct ChangeStep {
  bool AttributeChangeRequests::*request;
  std::uint8_t bit;
  bool set;
};

// In this fixed order: every bit is set before it can be cleared, so a + and
// a - request for one attribute leave it cleared.
constexpr ChangeStep kChangeSteps[] = {
    {&AttributeChangeRequests::setHidden, dos::kAttributeHidden, true},
    {&AttributeChangeRequests::setReadOnly, dos::kAttributeReadOnly, true},
    {&AttributeChangeRequests::setArchive, dos::kAttributeArchive, true},
    {&AttributeChangeRequests::clearHidden, dos::kAttributeHidden, false},
    {&AttributeChangeRequests::clearReadOnly, dos::kAttributeReadOnly, false},
    {&AttributeChangeRequests::clearArchive, dos::kAttributeArchive, false},
    {&AttributeChangeRequests::setSystem, dos::kAttributeSystem, true},
    {&AttributeChangeRequests::clearSystem, dos::kAttributeSystem, false},
};

std::uint8_t ApplyChangeRequests(std::uint8_t attributes) {
  for (const ChangeStep& step : kChangeSteps) {
    if (!(Settings.changes.*step.request)) continue;
    if (step.set) {
      attributes |= step.bit;
    } else {
      attributes &= static_cast<std::uint8_t>(~step.bit);
    }
  }
  return attributes;
}

bool AnyChangeRequested() {
  for (const ChangeStep& step : kChangeSteps) {
    if (Settings.changes.*step.request) return true;
  }
  return false;
}

// One run's state: a fresh one is a fresh run.
struct VflagRun {
  FileSpecification Specification;
  std::int64_t MatchingFiles = 0;
  std::int64_t Bytes = 0;
  // Some entry did not take the attributes asked for: the run ends with 1.
  bool ChangeRefused = false;

  int Main(int argc, char** argv);
  void FlagEntry(dos::DirectorySearch& search);
  void FlagDirectory(const Text& directory, const Text& mask);
  void ShowTotals();
};

// The requests are applied to the attributes the file has when it is
// changed, read then through the file itself, not to what the listing
// fetched: a file made read-only since is not made writable by +H. The
// attributes after the change are read back the same way: on Linux a change
// is refused routinely (the hidden bit of a dot-file, a file system without
// extended attributes, a file of another user), and the line must not show
// a change that was not made. A link is passed over, since nothing is ever
// written through one. True when they are what was asked for; `before` is
// what they were.
bool ChangeAttributes(const dos::DirectorySearch& search, DirectoryEntry& entry, std::uint8_t& before) {
  const dos::AttributeChange change{ApplyChangeRequests(0xFF), ApplyChangeRequests(0)};
  before = entry.attributes;
  dos::ChangeFoundAttributes(search, change, before, entry.attributes);
  return (entry.attributes & kChangeableBits) == (ApplyChangeRequests(before) & kChangeableBits);
}

void WarnChangeRefused(std::uint8_t before) {
  SetColour(kErrorColour);
  ScreenLine("WARNING: Attribute change refused, requested: " + AttributeLetters(ApplyChangeRequests(before)),
             LineKind::kMessage);
  SetColour(kResultColour);
}

void VflagRun::FlagEntry(dos::DirectorySearch& search) {
  DirectoryEntry entry = EntryFromSearch(search);
  std::uint8_t before = entry.attributes;
  // A directory keeps its attributes whatever the requests; its letters
  // blink.
  bool asRequested = true;
  {
    // The report is the record of what was changed: the change and its
    // line there are made with the ending signals held, and the line goes
    // to the report before the screen, whose failure (a closed pipe) ends
    // the run at once.
    const dos::EndingSignalsHeld held;
    if (!search.IsDirectory() && AnyChangeRequested()) asRequested = ChangeAttributes(search, entry, before);
    if (Settings.Report || Settings.Print) CopyLine(FileEntryReportText(entry));
  }
  FileEntryLine(entry, false, false);
  ScreenLineEnd();
  if (asRequested) {
    PageControl(1);
  } else {
    ChangeRefused = true;
    WarnChangeRefused(before);
    PageControl(2);
  }
  Bytes += entry.size;
  MatchingFiles += 1;
}

void VflagRun::FlagDirectory(const Text& directory, const Text& mask) {
  // A directory that cannot be entered leaves another one current: none of
  // its entries may be listed or changed in this one's place.
  if (!ChangeDirectory(directory)) ErrorExit();
  const Text heading = DirectoryHeading(dos::CurrentDirectory(0));
  ShowStatusLine(heading);
  EntryListing listing;
  listing.isListed = [](dos::DirectorySearch& search) { return !search.Name().starts_with("."); };
  listing.listEntry = [this](dos::DirectorySearch& search) { FlagEntry(search); };
  ListEntries(heading, mask, listing);
}

void VflagRun::ShowTotals() {
  ClearCurrentLine();
  ReturnToSavedDirectories(Specification.CurrentSaved, Specification.TargetSaved, MissingTarget::kPassedOver);
  PageControl(6);
  const Text filesLabel = "Total number of matching files:       ";
  const Text bytesLabel = "  occupying a total, in bytes, of:    ";
  ShowTotalLines({{filesLabel, filesLabel, MatchingFiles}, {bytesLabel, bytesLabel, Bytes}});
  ClosingStep();
}

int VflagRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  InitSettings(kVflag, 1, dos::ParameterCount());
  Settings.SubDirectories = false;
  ApplySettingLine("Xclude_Off=YES");
  Settings.Question = false;

  Specification = TakeFileSpecification();

  FlagDirectory(Specification.StartPath, Specification.Mask);
  ShowTotals();
  dos::EndProgram(ChangeRefused ? 1 : 0);
}

}  // namespace

int VflagMain(int argc, char** argv) {
  VflagRun run;
  return run.Main(argc, argv);
}
