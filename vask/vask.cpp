// VASK: asks a question for a script and ends with the position of the answer
// among the allowed responses as its exit code (1 to 10), so that the script
// can branch on it.
#include "vask/vask.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"

namespace {

constexpr int kMaximumResponses = 10;
constexpr int kBannerMilliseconds = 1000;

// One run's state: a fresh one is a fresh run.
struct VaskRun {
  Text QuestionText;
  Text ResponseText;
  std::array<char, kMaximumResponses> ResponseKeys{};
  int ResponseCount = 0;
  bool QuestionValid = false;
  bool ResponsesValid = false;
  // The responses part of the tail, before its spaces are removed.
  Text ResponsesOfTail;

  int Main(int argc, char** argv);
  void SplitCommandTail();
  void ParseResponses();
  void ShowQuestion();
  [[noreturn]] void ReadAnswer();
  [[noreturn]] void ShowErrors();
};

bool IsAllowedResponse(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperCaseLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The question is what stands between the first two double quotes; the
// responses follow the second. A tail that does not open with a double quote,
// or never closes it, has no question; its responses are still taken from
// where DOS took them (behind the second quote, or behind the first character
// when there is none).
void VaskRun::SplitCommandTail() {
  // VASK reads no switches: a question that begins with "/" is a question.
  const Text tail = dos::CommandTail(dos::FirstParameter::kText);
  std::size_t start = tail.find_first_not_of(' ');
  if (start == Text::npos) start = tail.size();
  const bool opensWithQuote = start < tail.size() && tail[start] == '"';
  const Text rest = start < tail.size() ? tail.substr(start + 1) : Text();
  const std::size_t close = rest.find('"');
  if (close == Text::npos) {
    QuestionText.clear();
    ResponsesOfTail = rest;
  } else {
    QuestionText = rest.substr(0, close);
    ResponsesOfTail = rest.substr(close + 1);
  }
  ResponsesOfTail.erase(0, std::min(ResponsesOfTail.find_first_not_of(' '), ResponsesOfTail.size()));
  QuestionValid = opensWithQuote && close != Text::npos && !QuestionText.empty();
}

// Responses are single characters with a separator after each: the first
// character of each pair is taken and the second skipped, whatever it is.
void VaskRun::ParseResponses() {
  ResponsesValid = true;
  ResponseKeys.fill(' ');
  Text text;
  for (char c : ResponsesOfTail) {
    if (c != ' ') text += c;
  }
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  ResponseText = text;

  int commas = 0;
  for (char c : ResponseText) {
    if (c == ',') ++commas;
  }
  ResponseCount = commas + 1;
  if (ResponseCount > kMaximumResponses) ResponsesValid = false;
  for (int position = 1; position <= ResponseCount && position <= kMaximumResponses; ++position) {
    if (text.empty() || !IsAllowedResponse(text[0])) {
      ResponsesValid = false;
      break;
    }
    ResponseKeys[position - 1] = text[0];
    text.erase(0, text.size() < 2 ? text.size() : 2);
  }
}

// The message goes to standard error too, for the script's log; the exit code
// 0 tells the script that no answer was given.
[[noreturn]] void EndWithoutAnswer() {
  SetColour(kNormalColour);
  CopyMessageToStandardError();
  dos::EndProgram(0);
}

void VaskRun::ShowQuestion() {
  // The screen was just cleared: the question stands on row 2.
  ScreenLineEnd();
  ScreenWrite(QuestionText + " ( " + ResponseText + " )");
}

// Waits for a key that is one of the responses, echoes it once for every
// position that holds it, and ends with the last such position.
void VaskRun::ReadAnswer() {
  const int column = dos::CursorColumn();
  const int row = dos::CursorRow();
  for (char& key : ResponseKeys) key = UpperCaseLetter(key);
  for (;;) {
    dos::SetCursor(column, row);
    dos::ClearToEndOfLine();
    const int code = dos::ReadKey();
    if (code == dos::kEndOfInput) {
      ScreenLineEnd();
      SetColour(kErrorColour);
      ScreenLine("ERROR : No answer given: end of keyboard input", LineKind::kMessage);
      EndWithoutAnswer();
    }
    // An extended key's scan code comes as a key of its own: the Up arrow's
    // 72 answers H.
    const char key = UpperCaseLetter(static_cast<char>(code));
    int answer = 0;
    for (int position = 1; position <= ResponseCount; ++position) {
      if (ResponseKeys[position - 1] != key) continue;
      ScreenLine(Text(1, key));
      answer = position;
    }
    if (answer != 0) dos::EndProgram(answer);
  }
}

void VaskRun::ShowErrors() {
  SetColour(kErrorColour);
  if (!QuestionValid) ScreenLine("ERROR : Invalid question", LineKind::kMessage);
  if (!ResponsesValid) ScreenLine("ERROR : Invalid responses", LineKind::kMessage);
  EndWithoutAnswer();
}

int VaskRun::Main(int argc, char** argv) {
  // Exit codes 1 to 10 are answers, so every other end is 0, the errors of
  // the start-up and of the platform included, each with its message on
  // standard error too.
  MessagesToStandardError = true;
  dos::SetFailureExitCode(0);
  dos::StartProgram(argc, argv);
  InitSettings(kVask, -1, -1);

  // The pause lets the banner be read; where the screen is not a terminal
  // the cleared screen drops the banner unseen, and a script need not wait.
  if (dos::ScreenIsTerminal()) dos::Delay(kBannerMilliseconds);
  dos::ClearScreen();

  SplitCommandTail();
  ParseResponses();
  if (QuestionValid && ResponsesValid) {
    ShowQuestion();
    ReadAnswer();
  }
  ShowErrors();
}

}  // namespace

int VaskMain(int argc, char** argv) {
  VaskRun run;
  return run.Main(argc, argv);
}
