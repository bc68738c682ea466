// SPDX-License-Identifier: MIT
#include "check/command_line.h"

namespace pagewatch::check {
namespace {

using Words = std::vector<std::string>;

// Finds the curl calls in a shell command line, and recognizes a plain "cat FILE", from the text
// alone. For curl, simpleCommands cuts the line into commands of unquoted words; curlCallsOf then
// skips leading assignments, looks for curl as the program or behind a wrapper, and has curlCall
// read the options. The cat form skips that splitting and is matched on the raw line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// rest must not be empty, since its first character is read at once.
bool endsSimpleCommand(std::string_view rest) {
  const char c = rest.front();
  return c == '|' || c == '&' || c == ';' || c == '(' || c == ')' || c == '`' || rest.starts_with("$(");
}

// The quoted part that begins at line[at] (a ' or "), without its quotes,
// appended to word; returns the index after it.
size_t appendQuoted(std::string_view line, size_t at, std::string& word) {
  const char quote = line[at++];
  while (at < line.size() && line[at] != quote) {
    // Inside double quotes a backslash is dropped and the next character kept, so \" does not end
    // the part; in single quotes it is an ordinary character.
    if (quote == '"' && line[at] == '\\' && at + 1 < line.size()) ++at;
    word += line[at++];
  }
  // Without a closing quote this is one past line.size(), so callers must test the index with <.
  return at + 1;
}

// The simple commands of the line, each as its words.
std::vector<Words> simpleCommands(std::string_view line) {
  std::vector<Words> commands(1);
  std::string word;
  // Kept apart from word.empty() so that a quoted empty argument, '', still counts as a word.
  bool inWord = false;
  auto endWord = [&] {
    if (inWord) commands.back().push_back(word);
    word.clear();
    inWord = false;
  };
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (isBlank(c)) {
      endWord();
      ++i;
    } else if (endsSimpleCommand(line.substr(i))) {
      endWord();
      // A new command starts only after one with words, so the two characters of && separate just
      // once.
      if (!commands.back().empty()) commands.emplace_back();
      i += line.substr(i).starts_with("$(") ? 2u : 1u;
    } else if (c == '\'' || c == '"') {
      inWord = true;
      i = appendQuoted(line, i, word);
    } else {
      inWord = true;
      if (c == '\\' && i + 1 < line.size()) ++i;
      word += line[i++];
    }
  }
  endWord();
  return commands;
}

bool isProgram(const std::string& word, std::string_view name) {
  // With no slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole word.
  const std::string_view base = std::string_view(word).substr(word.rfind('/') + 1);
  return base == name;
}

bool isAssignment(const std::string& word) {
  const size_t equals = word.find('=');
  // The = must follow at least one character and precede any / or -: x=a/b is an assignment,
  // --max-time=5 is not.
  return equals != std::string::npos && equals > 0 && word.find_first_of("/-") > equals;
}

bool isWrapper(const std::string& word) {
  for (const char* wrapper : {"timeout", "env", "nice", "nohup", "command", "exec", "stdbuf", "ionice", "sudo"})
    if (isProgram(word, wrapper)) return true;
  return false;
}

// The short options of curl that take an argument: in "-fsSo x" the "o"
// ends the group and in "-ofile" what follows it is its argument.
constexpr std::string_view ShortOptionsWithArgument = "AbcCdDeEFHKmoPQrtTuUwxXyYz";

void readShortOptions(std::string_view group, CurlCall& call) {
  for (const char c : group) {
    if (c == 'f') call.failsOnError = true;
    if (c == 'm') call.timeLimited = true;
    // The rest of the group is this option's argument: -ofile must not count its f, while -fsSm
    // has set both flags by the time m ends it.
    if (ShortOptionsWithArgument.find(c) != std::string_view::npos) return;
  }
}

CurlCall curlCall(const Words& words, size_t curl) {
  CurlCall call;
  for (size_t i = 0; i < curl; ++i)
    if (isProgram(words[i], "timeout")) call.timeLimited = true;
  for (size_t i = curl + 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    if (word == "--max-time") call.timeLimited = true;
    if (word == "--fail" || word == "--fail-with-body") call.failsOnError = true;
    if (word.size() > 1 && word[0] == '-' && word[1] != '-') readShortOptions(std::string_view(word).substr(1), call);
  }
  return call;
}

}  // namespace

std::vector<CurlCall> curlCallsOf(std::string_view commandLine) {
  std::vector<CurlCall> calls;
  for (const Words& words : simpleCommands(commandLine)) {
    size_t program = 0;  // after the variable assignments
    while (program < words.size() && isAssignment(words[program])) ++program;
    // A wrapper runs the program among its arguments: timeout 60 curl URL.
    const bool wrapped = program < words.size() && isWrapper(words[program]);
    // Without a wrapper only the program word is tried, so "echo curl" gives no call; with one,
    // "timeout 60 curl URL" is searched up to its third word.
    for (size_t i = program; i < words.size() && (i == program || wrapped); ++i) {
      if (!isProgram(words[i], "curl")) continue;
      calls.push_back(curlCall(words, i));
      break;
    }
  }
  return calls;
}

std::optional<std::string> catFileOf(std::string_view commandLine) {
  constexpr std::string_view catPrefix = "cat ";
  if (!commandLine.starts_with(catPrefix)) return std::nullopt;
  const std::string_view file = commandLine.substr(catPrefix.size());
  constexpr std::string_view shellMeaning = " \t\r\n|&;()<>`$\\'\"*?[]#~{}!";
  if (file.empty() || file.find_first_of(shellMeaning) != std::string_view::npos) return std::nullopt;
  return std::string(file);
}

}  // namespace pagewatch::check
