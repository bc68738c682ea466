// SPDX-License-Identifier: MIT
#include "workdir/command_line.h"

namespace pagewatch {
namespace {

using Words = std::vector<std::string>;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool endsSimpleCommand(std::string_view rest) {
  const char c = rest.front();
  return c == '|' || c == '&' || c == ';' || c == '(' || c == ')' || c == '`' || rest.starts_with("$(");
}

// The quoted part that begins at line[at] (a ' or "), without its quotes,
// appended to word; returns the index after it.
size_t appendQuoted(std::string_view line, size_t at, std::string& word) {
  const char quote = line[at++];
  while (at < line.size() && line[at] != quote) {
    if (quote == '"' && line[at] == '\\' && at + 1 < line.size()) ++at;
    word += line[at++];
  }
  return at + 1;
}

// The simple commands of the line, each as its words.
std::vector<Words> simpleCommands(std::string_view line) {
  std::vector<Words> commands(1);
  std::string word;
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
  const std::string_view base = std::string_view(word).substr(word.rfind('/') + 1);
  return base == name;
}

bool isAssignment(const std::string& word) {
  const size_t equals = word.find('=');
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

// The long options of curl that take an argument (curl has no --name=value
// form), as curl --help all lists them and the newer ones since, each
// between spaces.
constexpr std::string_view LongOptionsWithArgument =
    " --abstract-unix-socket --alt-svc --aws-sigv4 --cacert --capath --cert --cert-type --ciphers --config"
    " --connect-timeout --connect-to --continue-at --cookie --cookie-jar --create-file-mode --crlfile --curves"
    " --data --data-ascii --data-binary --data-raw --data-urlencode --delegation --dns-interface --dns-ipv4-addr"
    " --dns-ipv6-addr --dns-servers --doh-url --dump-header --ech --egd-file --engine --etag-compare --etag-save"
    " --expect100-timeout --form --form-string --ftp-account --ftp-alternative-to-user --ftp-method --ftp-port"
    " --ftp-ssl-ccc-mode --happy-eyeballs-timeout-ms --haproxy-clientip --header --hostpubmd5 --hostpubsha256"
    " --hsts --interface --ip-tos --ipfs-gateway --json --keepalive-time --key --key-type --krb --libcurl"
    " --limit-rate --local-port --login-options --mail-auth --mail-from --mail-rcpt --max-filesize --max-redirs"
    " --max-time --netrc-file --noproxy --oauth2-bearer --output --output-dir --parallel-max --pass --pinnedpubkey"
    " --preproxy --proto --proto-default --proto-redir --proxy --proxy-cacert --proxy-capath --proxy-cert"
    " --proxy-cert-type --proxy-ciphers --proxy-crlfile --proxy-header --proxy-key --proxy-key-type --proxy-pass"
    " --proxy-pinnedpubkey --proxy-service-name --proxy-tls13-ciphers --proxy-tlsauthtype --proxy-tlspassword"
    " --proxy-tlsuser --proxy-user --proxy1.0 --pubkey --quote --random-file --range --rate --referer --request"
    " --request-target --resolve --retry --retry-delay --retry-max-time --sasl-authzid --service-name --socks4"
    " --socks4a --socks5 --socks5-gssapi-service --socks5-hostname --speed-limit --speed-time --stderr"
    " --telnet-option --tftp-blksize --time-cond --tls-max --tls13-ciphers --tlsauthtype --tlspassword --tlsuser"
    " --trace --trace-ascii --trace-config --unix-socket --upload-file --url --url-query --user --user-agent"
    " --variable --vlan-priority --write-out ";

// Whether the option word (one "-" or two) takes the next word as its
// argument; reads the flags of a group of short options on the way: its
// first letter that takes an argument ends it, with the rest of the group
// as its argument or, at its end, the next word.
bool takesNextWord(std::string_view word, CurlCall& call) {
  if (word == "--max-time") call.timeLimited = true;
  if (word == "--fail" || word == "--fail-with-body") call.failsOnError = true;
  if (word.starts_with("--")) {
    std::string spaced(" ");
    return LongOptionsWithArgument.find(spaced.append(word).append(" ")) != std::string_view::npos;
  }
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] == 'f') call.failsOnError = true;
    if (word[i] == 'm') call.timeLimited = true;
    if (ShortOptionsWithArgument.find(word[i]) != std::string_view::npos) return i + 1 == word.size();
  }
  return false;
}

// Of a redirection ("2>/dev/null", "<", ">>"), where its target begins in
// the word, npos when the next word is its target; 0 for any other word.
size_t redirectionTarget(const std::string& word) {
  const size_t op = word.find_first_not_of("0123456789");
  if (op == std::string::npos || (word[op] != '<' && word[op] != '>')) return 0;
  return word.find_first_not_of("<>", op);
}

CurlCall curlCall(const Words& words, size_t curl) {
  CurlCall call;
  for (size_t i = 0; i < curl; ++i)
    if (isProgram(words[i], "timeout")) call.timeLimited = true;
  bool optionsEnded = false;
  for (size_t i = curl + 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (const size_t target = redirectionTarget(word)) {
      i += target == std::string::npos ? 1 : 0;
    } else if (optionsEnded || !word.starts_with('-') || word == "-") {
      call.urls.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (takesNextWord(word, call) && ++i < words.size() && word == "--url") {
      call.urls.push_back(words[i]);
    }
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
    for (size_t i = program; i < words.size() && (i == program || wrapped); ++i) {
      if (!isProgram(words[i], "curl")) continue;
      calls.push_back(curlCall(words, i));
      break;
    }
  }
  return calls;
}

std::optional<std::string> fetchedUrlOf(std::string_view commandLine) {
  std::vector<std::string> urls;
  for (CurlCall& call : curlCallsOf(commandLine)) urls.insert(urls.end(), call.urls.begin(), call.urls.end());
  if (urls.size() != 1) return std::nullopt;
  return urls.front();
}

std::optional<std::string> catFileOf(std::string_view commandLine) {
  constexpr std::string_view catPrefix = "cat ";
  if (!commandLine.starts_with(catPrefix)) return std::nullopt;
  const std::string_view file = commandLine.substr(catPrefix.size());
  constexpr std::string_view shellMeaning = " \t\r\n|&;()<>`$\\'\"*?[]#~{}!";
  if (file.empty() || file.find_first_of(shellMeaning) != std::string_view::npos) return std::nullopt;
  return std::string(file);
}

}  // namespace pagewatch
