/*
 * Builds the text of a user's first rule file from rule bytes linked into the program, and writes
 * it to disk. InitRules drives the rest: it checks the name, composes the text in memory, makes
 * the folders, then creates and fills the file. Errors found on the way leave as TInitFailure with
 * an errno-style code and the path concerned.
 */
#include "rules/starter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "rules/ruleset.h"

namespace tavrix {

extern const unsigned char kStarterRuleBytes[];
extern const std::size_t kStarterRuleBytesSize;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// Setting bit 0x20 folds ASCII case: 'Y' (0x59) becomes 'y' (0x79).
bool IsYou(std::string_view name) {
  return name.size() == 3 && (name[0] | 0x20) == 'y' && (name[1] | 0x20) == 'o' &&
         (name[2] | 0x20) == 'u';
}

TInitFailure Failed(int code, const std::string& path) {
  return TInitFailure(code, path, TIOFailure::FromErrno(code).what());
}

// Makes the folder and each one above it that is missing.
void MakeFolders(const std::string& folder) {
  // Each pass extends the prefix to the next slash, parents first: "/a/b" gives "/a", then "/a/b".
  // The search starts at end + 1, so a leading slash yields no empty prefix.
  std::size_t end = 0;
  while (end < folder.size()) {
    end = folder.find('/', end + 1);
    if (end == std::string::npos) end = folder.size();
    const std::string prefix = folder.substr(0, end);
    // A doubled or trailing slash adds no new folder: "a//b" gives "a", skips "a/", then gives
    // "a//b".
    if (prefix.empty() || prefix.back() == '/') continue;
    struct stat info;
    if (::stat(prefix.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throw TInitFailure(ENOTDIR, prefix, "Not a folder");
      continue;
    }
    if (errno != ENOENT) throw Failed(errno, prefix);
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    // Kept because the stat below may overwrite errno.
    const int err = errno;
    // Made meanwhile by another is as good.
    if (err == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    throw Failed(err, prefix);
  }
}

}  // namespace

std::string_view StarterRules() {
  return {reinterpret_cast<const char*>(kStarterRuleBytes), kStarterRuleBytesSize};
}

std::string PlayerNameProblem(std::string_view name) {
  for (const char c : name) {
    // Unsigned, so bytes of 128 and more, as in UTF-8 names, aren't taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != ' ' && c != '\t') || byte == 127) {
      return "a name holds no control characters";
    }
  }
  if (name.find("**") != std::string_view::npos) {
    return "a name holds no \"**\", which makes a line of the rule file a comment";
  }
  if (name.find('=') != std::string_view::npos) return "a name holds no \"=\"";
  return {};
}

std::string StarterRulesFor(std::string_view player) {
  std::string rules(StarterRules());
  // Without this, "player=You" would join an unfinished last line.
  if (!rules.empty() && rules.back() != '\n') rules += "\r\n";
  rules += "player=You\r\n";
  const std::string_view name = Trimmed(player);
  if (!name.empty() && !IsYou(name)) rules.append("player=").append(name).append("\r\n");
  return rules;
}

std::string InitRules(std::string_view folder, std::string_view player) {
  const std::string path = RuleFilePath(folder, kRuleFileNames[0]);
  if (const std::string wrong = PlayerNameProblem(player); !wrong.empty()) {
    throw TInitFailure(EINVAL, path, wrong);
  }
  const std::string text = StarterRulesFor(player);
  MakeFolders(std::string(folder));
  // O_EXCL: whatever is at the path (a link leading nowhere too) is left as it is.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      throw TInitFailure(EEXIST, path,
                         "a rule file is already there, and the starter rules are never written "
                         "over one");
    }
    throw Failed(errno, path);
  }
  int err = 0;
  // A short write resumes at done; EINTR changes neither done nor err, so the same bytes are tried
  // again. A zero result becomes EIO, which ends the loop.
  for (std::size_t done = 0; done < text.size() && err == 0;) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno != EINTR) err = errno;
    if (wrote == 0) err = EIO;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  // Close can report a late write error, but an earlier one takes precedence.
  if (::close(fd) != 0 && err == 0) err = errno;
  // A partial file left here would make the next call fail with EEXIST.
  if (err != 0) {
    ::unlink(path.c_str());
    throw Failed(err, path);
  }
  return path;
}

}  // namespace tavrix
