#include "run/document.h"

#include <unistd.h>

#include <cerrno>

#include "rules/ruleset.h"
#include "text/atomicfile.h"
#include "text/failure.h"

namespace tavrix {

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void Refuse() { throw TIOFailure::FromErrno(EACCES); }

// Where each rule file of the run is, or would be; a rule path that cannot be followed is left
// out, since no document can be made there either.
template <typename Check>
void ForEachRuleFile(const TRequest& request, TFileSystem& fs, Check check) {
  for (const char* name : kRuleFileNames) {
    TPathTarget rule;
    try {
      rule = FollowLinks(fs, RuleFilePath(request.RuleFolder, name));
    } catch (const TIOFailure&) {
      continue;
    }
    check(rule);
  }
}

}  // namespace

void CheckOutput(const std::string& path, const TRequest& request, const struct stat& in,
                 TFileSystem& fs) {
  if (path == "-") {
    // Standard output may be a file too ("-o - >> capture.txt").
    struct stat out;
    if (fs.FStat(STDOUT_FILENO, &out) == 0) {
      if (SameInode(in, out)) Refuse();
      ForEachRuleFile(request, fs, [&](const TPathTarget& rule) {
        if (rule.Exists && SameInode(rule.Info, out)) Refuse();
      });
    }
    return;
  }

  const TPathTarget document = FollowLinks(fs, path);
  struct stat out;
  if (fs.Stat(path.c_str(), &out) == 0 && SameInode(in, out)) Refuse();
  if (document.Exists && SameInode(in, document.Info)) Refuse();
  ForEachRuleFile(request, fs, [&](const TPathTarget& rule) {
    if (SameFile(fs, document, rule)) Refuse();
  });
}

void OpenOutput(const std::string& path, const TRequest& request, const struct stat& capture,
                TTextOutput& output, TFileSystem& fs) {
  CheckOutput(path, request, capture, fs);
  if (path == "-") {
    output.Attach(STDOUT_FILENO);
  } else {
    output.Create(path);
  }
}

}  // namespace tavrix
