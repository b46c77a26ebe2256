// The index of many sessions: their pages and reports, the index page with its search and trends,
// and the manifest that lets a later run convert only what changed.
#include "index/index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "index/banner.h"
#include "index/captures.h"
#include "index/digest.h"
#include "index/indexpage.h"
#include "index/manifest.h"
#include "index/search.h"
#include "rules/privacy.h"
#include "rules/ruleset.h"
#include "run/pool.h"
#include "run/stages.h"
#include "text/failure.h"
#include "text/textfile.h"
#include "text/version.h"

namespace tavrix {

using namespace indexread;

namespace {

std::string Join(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// What the index knows a capture by: its absolute path, without "." or "..".
std::string KeyOf(const std::string& capture) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(capture, error);
  return error ? capture : absolute.lexically_normal().string();
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A page's name: the capture's file name without its extension, in letters, digits, '-' and '_',
// and a digest of its whole path, so that captures of one name in two folders get two pages.
std::string PageNameOf(const std::string& key) {
  std::string stem = FileNameOf(key);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0 && stem.size() - dot <= 6) stem.resize(dot);
  std::string name;
  for (const char c : stem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name += plain ? c : '_';
    if (name.size() == 48) break;
  }
  if (name.empty()) name = "capture";
  TDigest digest;
  digest.AddField(key);
  static constexpr char kHex[] = "0123456789abcdef";
  name += '-';
  const std::uint64_t value = digest.Value();
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 15];
  return name;
}

bool Exists(TFileSystem& fs, const std::string& path) {
  struct stat info;
  return fs.LStat(path.c_str(), &info) == 0;
}

// The whole of a file of the index's own; none when it is not there.
std::optional<std::string> ReadWhole(TFileSystem& fs, const std::string& path) {
  const int fd = fs.Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw TIOFailure::FromErrno(errno);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = fs.Read(fd, buffer, sizeof buffer);
    if (n < 0) {
      const int error = errno;
      fs.Close(fd);
      throw TIOFailure::FromErrno(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  fs.Close(fd);
  return text;
}

// The digest of a file's bytes, read in blocks of one size whatever each read gives; 0 for a file
// that is not there.
std::uint64_t HashFile(TFileSystem& fs, const std::string& path) {
  const int fd = fs.Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    throw TIOFailure::FromErrno(errno);
  }
  TDigest digest;
  const std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  std::size_t filled = 0;
  for (;;) {
    const ssize_t n = fs.Read(fd, buffer.get() + filled, kBlock - filled);
    if (n < 0) {
      const int error = errno;
      fs.Close(fd);
      throw TIOFailure::FromErrno(error);
    }
    filled += static_cast<std::size_t>(n);
    if (n == 0 || filled == kBlock) {
      digest.Add(std::string_view(buffer.get(), filled));
      filled = 0;
    }
    if (n == 0) break;
  }
  fs.Close(fd);
  return digest.Value();
}

// Writes a file of the index whole (see atomicfile.h).
void WriteWhole(TFileSystem& fs, const std::string& path, std::string_view text) {
  TTextOutput out(fs);
  out.Create(path);
  out.WriteText(text);
  out.Close();
}

// Makes the folder at path, named in a failure as `shown` ("" for the index's own).
void MakeFolder(TFileSystem& fs, const std::string& path, const std::string& shown = "") {
  struct stat info;
  if (fs.Stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      throw TIOFailure(ENOTDIR, (shown.empty() ? "" : shown + ": ") + "Not a folder");
    }
    return;
  }
  if (errno != ENOENT) throw TIOFailure::FromErrno(errno);
  if (fs.MakeFolder(path.c_str(), 0777) == 0 || errno == EEXIST) return;
  if (errno == ENOENT) {
    const std::size_t slash = path.rfind('/');
    throw TIOFailure::FolderNotFound(
        slash == std::string::npos || slash == 0 ? std::string(".") : path.substr(0, slash));
  }
  throw TIOFailure::FromErrno(errno);
}

// One capture of the index and what this run does with it.
struct TEntry {
  TSessionRecord Record;
  std::optional<TSessionRecord> Before;  // as the manifest had it
  std::string Shown;                     // as given, else the key
  bool Given = false;
  // What the run found.
  bool Gone = false;
  bool Converted = false;
  bool PageThere = false;
  std::vector<std::pair<std::string, std::string>> Words;
  bool Searched = false;
  std::optional<TSpotted> Spotted;
};

}  // namespace

TIndexOutcome BuildIndex(const TIndexRequest& request, TFileSystem& fs) {
  std::string dir = request.Folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  MakeFolder(fs, dir);
  const std::string manifestPath = Join(dir, kManifestName);
  const std::string indexPath = Join(dir, kIndexPage);
  TManifest before;
  if (const std::optional<std::string> text = ReadWhole(fs, manifestPath)) {
    const std::optional<TManifest> read = ReadManifest(*text);
    if (!read) {
      throw TFailure(std::string(kManifestName) +
                     " is not an index's manifest; nothing in the folder is changed");
    }
    before = *read;
  } else if (Exists(fs, indexPath)) {
    throw TFailure(std::string(kIndexPage) +
                   " was not written by tavrix2html; nothing in the folder is changed");
  }
  const std::string sessionsDir = Join(dir, "sessions"), dataDir = Join(dir, "data");
  MakeFolder(fs, sessionsDir, "sessions");
  MakeFolder(fs, dataDir, "data");

  // The rules, loaded once for every run.
  TRuleSetCache ruleSets;
  TRequest base = request.Run;
  base.RuleSets = &ruleSets;
  base.Options.Form = TForm::Page;
  base.Report = TReportForm::Json;
  base.Excerpt = TExcerpt();
  base.Options.Explain = false;
  base.ReadAhead = request.Jobs <= 1 && request.Captures.size() <= 1;
  base.WriteBehind = false;
  const std::shared_ptr<const TRuleSet> rules = RulesOf(base, fs);
  TIndexOutcome outcome;
  outcome.Index = indexPath;
  outcome.NoRuleFile = !rules->File(0).Found && !rules->File(1).Found;

  // Every capture: those of the manifest in its order, then those given that it has not.
  std::vector<TEntry> entries;
  std::map<std::string, std::size_t> byKey;
  std::set<std::string> names;
  for (const TSessionRecord& record : before.Sessions) {
    if (byKey.count(record.Capture)) continue;
    byKey[record.Capture] = entries.size();
    names.insert(record.Name);
    TEntry& entry = entries.emplace_back();
    entry.Record = record;
    entry.Before = record;
    entry.Shown = record.Capture;
  }
  std::vector<std::size_t> givenOrder;
  for (const std::string& capture : request.Captures) {
    const std::string key = KeyOf(capture);
    auto at = byKey.find(key);
    if (at == byKey.end()) {
      at = byKey.emplace(key, entries.size()).first;
      TEntry& entry = entries.emplace_back();
      entry.Record.Capture = key;
      std::string name = PageNameOf(key);
      for (int k = 2; names.count(name); ++k) name = PageNameOf(key) + "-" + std::to_string(k);
      names.insert(name);
      entry.Record.Name = name;
    }
    TEntry& entry = entries[at->second];
    if (entry.Given) continue;
    entry.Given = true;
    entry.Shown = capture;
    givenOrder.push_back(at->second);
  }

  auto runOf = [&](const TEntry& entry) {
    TRequest run = base;
    run.Capture = entry.Record.Capture;
    return run;
  };
  auto present = [&](const TEntry& entry) {
    struct stat info;
    return fs.Stat(entry.Record.Capture.c_str(), &info) == 0;
  };

  // With names renamed, one player has one pseudonym in every session: learned over all the
  // captures, in the index's order.
  std::optional<TPseudonyms> pseudonyms;
  TDigest players;
  if (base.Redact.Names) {
    // The names seen, each once, in order: what the pseudonyms are made of.
    std::vector<std::string> seen;
    std::set<std::string> known;
    pseudonyms.emplace(rules->Roster());
    RunPool(
        entries.size(), request.Jobs,
        [&](std::size_t i) {
          TEntry& entry = entries[i];
          if (!present(entry)) return;
          try {
            entry.Spotted = SpotCapture(runOf(entry), *pseudonyms, fs);
          } catch (const TFailure&) {
            // Told of when the capture is converted.
          }
        },
        [&](std::size_t i) {
          TEntry& entry = entries[i];
          if (!entry.Spotted) return;
          pseudonyms->SetOwnName(entry.Spotted->Own);
          pseudonyms->Take(entry.Spotted->Seen);
          for (const TSeenPlayer& player : entry.Spotted->Seen) {
            if (known.insert(player.Name).second) seen.push_back(player.Name);
          }
          entry.Spotted.reset();
        });
    pseudonyms->MarkLearned();
    // What the pseudonyms are, for telling whether they changed: a digest, never the names.
    for (const std::string& name : seen) {
      players.AddField(name);
      players.AddField(pseudonyms->Rename(name));
    }
  }
  base.Players = pseudonyms ? &*pseudonyms : nullptr;

  // The options every page depends on: when they change, every capture is converted again.
  TDigest options;
  options.AddField(kVersion);
  for (std::size_t i = 0; i < std::size(kRuleFileNames); ++i) {
    const std::string path = RuleFilePath(base.RuleFolder, i);
    struct stat info;
    // A rule file that is no regular file (a FIFO) is read anew by every run: its pages too.
    if (fs.Stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      options.AddNumber(static_cast<std::uint64_t>(std::time(nullptr)));
    } else {
      options.AddNumber(HashFile(fs, path));
    }
    options.AddNumber(rules->File(i).Found);
  }
  const TOptions& o = base.Options;
  for (const std::uint64_t n :
       {std::uint64_t{o.CountDamage}, std::uint64_t{o.TerminalFont},
        static_cast<std::uint64_t>(o.FontSize), static_cast<std::uint64_t>(o.Palette),
        std::uint64_t{o.Charts}, static_cast<std::uint64_t>(base.Input),
        std::uint64_t{base.Redact.Login}, std::uint64_t{base.Redact.Tells},
        std::uint64_t{base.Redact.Chat}, std::uint64_t{base.Redact.Names}}) {
    options.AddNumber(n);
  }
  options.AddNumber(players.Value());
  const std::uint64_t optionsValue = options.Value();
  const bool sameOptions = optionsValue == before.Options;

  RunPool(
      entries.size(), request.Jobs,
      [&](std::size_t i) {
        TEntry& entry = entries[i];
        TSessionRecord& r = entry.Record;
        const std::string page = Join(sessionsDir, r.Name + ".html");
        const std::string report = Join(sessionsDir, r.Name + ".report.json");
        struct stat info;
        // A capture of the index that is no longer there keeps its row and its page; one never
        // converted is one that failed.
        if (fs.Stat(r.Capture.c_str(), &info) != 0 && errno == ENOENT && r.Page) {
          entry.Gone = true;
          entry.PageThere = r.Page && Exists(fs, page);
          return;
        }
        TRequest run = runOf(entry);
        try {
          if (Refuses(r.Capture)) throw TFailure(kRefusal);
          if (fs.Stat(r.Capture.c_str(), &info) != 0) throw TIOFailure::FromErrno(errno);
          if (!S_ISREG(info.st_mode)) throw TIOFailure::FromErrno(EISDIR);
          TScan scan = ScanCapture(run, base.Players, fs);
          const std::int64_t modified =
              static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
          const auto size = static_cast<std::uint64_t>(info.st_size);
          std::optional<std::int64_t> minutes;
          if (scan.Banner) minutes = SessionMinutes(*scan.Banner, info.st_mtim.tv_sec);
          const std::optional<TSessionRecord>& was = entry.Before;
          bool same = was && was->Page && !was->Failed && sameOptions && was->Minutes == minutes &&
                      was->Size == size && Exists(fs, page) && Exists(fs, report);
          std::uint64_t hash = was ? was->Hash : 0;
          if (!(same && was->Modified == modified)) {
            hash = HashFile(fs, r.Capture);
            same = same && hash == was->Hash;
          }
          r.Size = size;
          r.Modified = modified;
          r.Hash = hash;
          r.DateFromBanner = scan.Banner.has_value();
          r.Date = TimeText(scan.Banner ? *scan.Banner : LocalTime(info.st_mtim.tv_sec));
          if (!same) {
            // A file of the same name that the index did not write is left as it is.
            if (!(was && was->Page) && (Exists(fs, page) || Exists(fs, report))) {
              throw TFailure("sessions/" + r.Name +
                             ".html or its report was not written by tavrix2html; it is left "
                             "as it is");
            }
            TSessionReport figures;
            run.Output = page;
            run.ReportPath = report;
            run.DurationMinutes = minutes;
            run.Figures = &figures;
            const TOutcome converted = Convert(run, fs);
            if (!converted.Converted) throw TFailure(converted.Message);
            TakeFigures(figures, r);
            r.Page = true;
            entry.Converted = true;
          }
          r.Failed = false;
          r.Message.clear();
          entry.Words = std::move(scan.Words);
          entry.Searched = true;
        } catch (const TFailure& failure) {
          r.Failed = true;
          r.Message = failure.what();
        } catch (const std::bad_alloc&) {
          r.Failed = true;
          r.Message = "Out of memory";
        }
        entry.PageThere = r.Page && Exists(fs, page);
      },
      [](std::size_t) {});

  // The sessions by date: their places are their numbers in the search.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TSessionRecord &x = entries[a].Record, &y = entries[b].Record;
    return x.Date != y.Date ? x.Date < y.Date : x.Capture < y.Capture;
  });
  TIndexView view;
  std::vector<const std::vector<std::pair<std::string, std::string>>*> words;
  const std::vector<std::pair<std::string, std::string>> none;
  for (const std::size_t i : order) {
    TEntry& entry = entries[i];
    TIndexRow row;
    row.Record = &entry.Record;
    row.Gone = entry.Gone;
    row.PageThere = entry.PageThere;
    row.Searched = entry.Searched && entry.PageThere;
    row.Shown = FileNameOf(entry.Shown);
    words.push_back(row.Searched ? &entry.Words : &none);
    view.Rows.push_back(std::move(row));
  }
  const TSearchShards shards = BuildShards(words);
  view.Shards = shards.Bytes.size();

  // The data files of a new generation, none of them a file the index did not write.
  std::set<std::string> ours(before.Written.begin(), before.Written.end());
  std::uint64_t generation = before.Generation + 1;
  auto files = [&](std::uint64_t g) {
    std::vector<std::string> list = {DataFile(g, "index"), DataFile(g, "sessions")};
    for (std::size_t k = 0; k < shards.Bytes.size(); ++k) {
      list.push_back(DataFile(g, "s" + std::to_string(k)));
    }
    return list;
  };
  for (;; ++generation) {
    const std::vector<std::string> list = files(generation);
    if (std::none_of(list.begin(), list.end(), [&](const std::string& f) {
          return !ours.count(f) && Exists(fs, Join(dir, f));
        })) {
      break;
    }
  }
  view.Generation = generation;
  const std::vector<std::string> written = files(generation);
  WriteWhole(fs, Join(dir, written[0]), IndexScript());
  WriteWhole(fs, Join(dir, written[1]), SessionsScript(view));
  for (std::size_t k = 0; k < shards.Bytes.size(); ++k) {
    WriteWhole(fs, Join(dir, written[2 + k]), ShardScript(k, shards.Bytes[k]));
  }
  // The manifest first names the files of both generations as the index's, so that whatever
  // stops the run from here on leaves none of them unaccounted for; the page takes the new ones
  // into use at once; then the old ones go.
  TManifest after;
  after.Generation = generation;
  after.Options = optionsValue;
  for (const std::size_t i : order) after.Sessions.push_back(entries[i].Record);
  after.Written = written;
  for (const std::string& file : before.Written) {
    if (std::find(written.begin(), written.end(), file) == written.end()) {
      after.Written.push_back(file);
    }
  }
  WriteWhole(fs, manifestPath, ManifestText(after));
  WriteWhole(fs, indexPath, IndexPageHtml(view));
  if (after.Written.size() > written.size()) {
    for (std::size_t k = written.size(); k < after.Written.size(); ++k) {
      // Only a file of the index's own data, and within its data folder.
      const std::string& file = after.Written[k];
      if (file.rfind("data/g", 0) == 0 && file.find("..") == std::string::npos) {
        fs.Unlink(Join(dir, file).c_str());
      }
    }
    after.Written = written;
    WriteWhole(fs, manifestPath, ManifestText(after));
  }

  for (const std::size_t i : givenOrder) {
    const TEntry& entry = entries[i];
    TIndexedCapture told;
    told.Capture = entry.Shown;
    told.Given = true;
    told.What = entry.Gone            ? TIndexedCapture::TWhat::Gone
                : entry.Record.Failed ? TIndexedCapture::TWhat::Failed
                : entry.Converted     ? TIndexedCapture::TWhat::Converted
                                      : TIndexedCapture::TWhat::Unchanged;
    told.Message = entry.Gone ? TIOFailure::FromErrno(ENOENT).what() : entry.Record.Message;
    outcome.Captures.push_back(std::move(told));
  }
  for (const TEntry& entry : entries) {
    if (entry.Given) continue;
    TIndexedCapture told;
    told.Capture = entry.Shown;
    told.What = entry.Gone            ? TIndexedCapture::TWhat::Gone
                : entry.Record.Failed ? TIndexedCapture::TWhat::Failed
                : entry.Converted     ? TIndexedCapture::TWhat::Converted
                                      : TIndexedCapture::TWhat::Unchanged;
    told.Message = entry.Record.Message;
    outcome.Captures.push_back(std::move(told));
  }
  return outcome;
}

}  // namespace tavrix
