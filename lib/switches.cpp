// Command-line switches turned into setting lines, so that a switch and a
// configuration line have the same effect.
#include "lib/switches.h"

#include <vector>

#include "lib/output.h"
#include "platform/processes/process.h"

namespace {

enum class SwitchKind {
  // Applies lineWhenOn or lineWhenOff by the flag's value at this moment, so a
  // switch given twice cancels itself and toggles what the configuration set.
  Toggle,
  // Applies the switch text itself as a setting line (E=path).
  OwnText,
  // Applies lineWhenOn whatever the flags say.
  Fixed,
  // Closes an open report file, otherwise opens the one the text names.
  Report,
};

struct SwitchRule {
  char letter;
  SwitchKind kind;
  bool SettingsRecord::*flag;
  const char* lineWhenOn;
  const char* lineWhenOff;
};

constexpr SwitchRule kSwitchRules[] = {
    {'A', SwitchKind::Toggle, &SettingsRecord::AllDrives, "AllDrives=No", "AllDrives=Yes"},
    {'E', SwitchKind::OwnText, nullptr, nullptr, nullptr},
    {'M', SwitchKind::Toggle, &SettingsRecord::Mono, "Mono=no", "Mono=yes"},
    {'N', SwitchKind::Toggle, &SettingsRecord::Non_Stop, "Non_Stop=no", "Non_Stop=yes"},
    {'O', SwitchKind::Toggle, &SettingsRecord::Override, "Override=No", "Override=yes"},
    {'P', SwitchKind::Toggle, &SettingsRecord::Print, "P=no", "P=Yes"},
    {'Q', SwitchKind::Toggle, &SettingsRecord::Question, "Question=NO", "Question=Yes"},
    {'R', SwitchKind::Report, &SettingsRecord::Report, nullptr, nullptr},
    {'S', SwitchKind::Toggle, &SettingsRecord::SubDirectories, "SubDirectories=No", "SubDirectories=Yes"},
    {'T', SwitchKind::Toggle, &SettingsRecord::Transferr, "Transferr=NO", "Transferr=YES"},
    {'X', SwitchKind::Fixed, nullptr, "Xclude_Off=YES", nullptr},
    {'Z', SwitchKind::Fixed, nullptr, "Zpause=YES", nullptr},
};

struct AttributeRule {
  char letter;
  bool AttributeChangeRequests::*set;
  bool AttributeChangeRequests::*clear;
};

constexpr AttributeRule kAttributeRules[] = {
    {'R', &AttributeChangeRequests::setReadOnly, &AttributeChangeRequests::clearReadOnly},
    {'H', &AttributeChangeRequests::setHidden, &AttributeChangeRequests::clearHidden},
    {'A', &AttributeChangeRequests::setArchive, &AttributeChangeRequests::clearArchive},
    {'S', &AttributeChangeRequests::setSystem, &AttributeChangeRequests::clearSystem},
};

[[noreturn]] void InvalidOption(const Text& switchText, const Text& typed) {
  ErrorExitAbout("ERROR: Invalid command line option", switchText, HostPathHint(typed));
}

// The switch a Linux path was read as, and how to type the path here.
struct SwitchWarning {
  Text typed;
  char letter;
  Text hint;
};
std::vector<SwitchWarning> HeldSwitchWarnings;

[[noreturn]] void InvalidAttribute(const Text& letter) { ErrorExitAbout("ERROR: Invalid file attribute ", letter); }

void ApplyAttributeRequest(const Text& switchText) {
  Text letter = switchText.substr(1, 1);
  for (const AttributeRule& rule : kAttributeRules) {
    if (!letter.empty() && rule.letter == letter[0]) {
      Settings.changes.*(switchText[0] == '+' ? rule.set : rule.clear) = true;
      return;
    }
  }
  InvalidAttribute(letter);
}

}  // namespace

void ApplySwitchText(const Text& switchText, const Text& typed) {
  if (!switchText.empty() && (switchText[0] == '+' || switchText[0] == '-')) {
    ApplyAttributeRequest(switchText);
    return;
  }
  for (const SwitchRule& rule : kSwitchRules) {
    if (switchText.empty() || rule.letter != switchText[0]) continue;
    switch (rule.kind) {
      case SwitchKind::Toggle:
        ApplySettingLine(Settings.*(rule.flag) ? rule.lineWhenOn : rule.lineWhenOff);
        break;
      case SwitchKind::OwnText:
        ApplySettingLine(switchText);
        break;
      case SwitchKind::Fixed:
        ApplySettingLine(rule.lineWhenOn);
        break;
      case SwitchKind::Report:
        if (Settings.*(rule.flag)) {
          CloseReportFile();
        } else {
          ApplySettingLine(switchText);
        }
        break;
    }
    return;
  }
  InvalidOption(switchText, typed);
}

bool IsSwitchText(const Text& switchText) {
  if (switchText.empty()) return false;
  if (switchText[0] == '+' || switchText[0] == '-') {
    for (const AttributeRule& rule : kAttributeRules) {
      if (switchText.size() > 1 && rule.letter == switchText[1]) return true;
    }
    return false;
  }
  for (const SwitchRule& rule : kSwitchRules) {
    if (rule.letter == switchText[0]) return true;
  }
  return false;
}

void ApplySwitches(int firstSwitch, int lastSwitch, SwitchWarnings warnings) {
  if (dos::ParameterCount() <= firstSwitch || firstSwitch == -1 || firstSwitch + 1 > lastSwitch) {
    return;
  }
  for (int i = firstSwitch + 1; i <= lastSwitch; ++i) {
    const Text typed = dos::Parameter(i);
    Text text = typed;
    UpperCaseText(text);
    // Only one slash is taken away: //P leaves /P, an invalid option.
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    const Text hint = HostPathHint(typed);
    // Read as /R, a Linux path (`/root`, `/run`) would create a report file
    // of its name in the current directory, emptying a file already there:
    // a path typed by habit never costs the user a file.
    if (!hint.empty() && !text.empty() && text[0] == 'R') InvalidOption(text, typed);
    ApplySwitchText(text, typed);
    // The switch stays what it always was; a user who meant the Linux path
    // is told what was done and how to type it.
    if (!hint.empty()) HeldSwitchWarnings.push_back({typed, text[0], hint});
  }
  if (warnings == SwitchWarnings::kShown) ShowHeldSwitchWarnings();
}

void ShowHeldSwitchWarnings() {
  for (const SwitchWarning& warning : HeldSwitchWarnings) {
    SetColour(kErrorColour);
    ScreenLine("WARNING: " + warning.typed + " was read as the switch /" + Text(1, warning.letter) + ".",
               LineKind::kMessage);
    ScreenLine(kMessageIndent + warning.hint, LineKind::kMessage);
    SetColour(kNormalColour);
    PageControl(2);
  }
  std::vector<SwitchWarning>().swap(HeldSwitchWarnings);
}
