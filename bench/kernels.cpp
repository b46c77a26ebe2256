// Per-line kernels of a conversion, for profiling: finding the rule of a line (the index and the
// plain loop over Match), colourizing, and the whole dispatch.
//
//   TAVRIX_CAPTURE=capture.txt TAVRIX_RULES=folder tavrix_kernels [benchmark flags]
//
// TAVRIX_RULES holds the folders r10, r100 and r1000, each with a data.txt (bench/run makes
// them with tavrix_gen); the first 200,000 lines of the capture are used.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/converter.h"

namespace {

using tavrix::TCaptureConverter;
using tavrix::TConversionOptions;
using tavrix::TRuleIndex;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    std::fprintf(stderr, "tavrix_kernels: set %s\n", name);
    std::exit(2);
  }
  return value;
}

const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> read;
    tavrix::TTextInput in;
    in.Open(Env("TAVRIX_CAPTURE"));
    while (!in.AtEnd() && read.size() < 200000) read.push_back(in.ReadLine());
    return read;
  }();
  return lines;
}

std::size_t Bytes(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 2;
  return n;
}

std::string RuleFolder(int count) {
  return std::string(Env("TAVRIX_RULES")) + "/r" + std::to_string(count);
}

// A converter with the rule files of the given size loaded and its output going nowhere.
struct TLoaded {
  TCaptureConverter Converter;
  int Sink = -1;

  TLoaded(int rules, const TConversionOptions& options) {
    Converter.StartRun(options);
    Converter.RuleFolder = RuleFolder(rules);
    Converter.ReaddataFile();
    Sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Converter.OutFile.Attach(Sink);
  }
  ~TLoaded() {
    Converter.OutFile.CloseQuietly();
    ::close(Sink);
  }
};

TConversionOptions Options(bool forum) {
  TConversionOptions o;
  o.Forum = forum;
  o.chkdmg = true;
  o.chkFontSize = true;
  return o;
}

void BM_FindFirst(benchmark::State& state) {
  TLoaded loaded(static_cast<int>(state.range(0)), Options(false));
  TRuleIndex index;
  index.Build(*loaded.Converter.Rules);
  const auto& lines = Lines();
  long found = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) found += index.FindFirst(line);
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(BM_FindFirst)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The reference: every rule's pattern cut and tried anew, in file order.
void BM_MatchLoop(benchmark::State& state) {
  TLoaded loaded(static_cast<int>(state.range(0)), Options(false));
  TCaptureConverter& c = loaded.Converter;
  std::vector<std::string> patterns;
  for (const std::string& entry : *c.Rules) {
    const std::size_t e = entry.find('=');
    patterns.push_back(e == std::string::npos ? entry : entry.substr(e + 1));
  }
  const auto& lines = Lines();
  long found = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      for (const std::string& p : patterns) {
        if (c.Match(line, p)) {
          ++found;
          break;
        }
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(BM_MatchLoop)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The colourizer alone, each line with the class the 100-rule file gives it.
void BM_Colorize(benchmark::State& state) {
  const bool forum = state.range(0) != 0;
  TLoaded loaded(100, Options(forum));
  TCaptureConverter& c = loaded.Converter;
  TRuleIndex index;
  index.Build(*c.Rules);
  const auto& lines = Lines();
  std::vector<std::string> classes;
  for (const std::string& line : lines) {
    const long i = index.FindFirst(line);
    classes.push_back(i < 0 ? "???" : index.Rule(static_cast<std::size_t>(i)).Class);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) c.Colorize(lines[i], classes[i]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(BM_Colorize)->ArgName("forum")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The words of the unmatched-line recognitions, found in each line.
void BM_Words(benchmark::State& state) {
  const auto& lines = Lines();
  tavrix::TWordSet words;
  std::uint64_t any = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      words.Find(line);
      any += words.Has("You notice");
    }
  }
  benchmark::DoNotOptimize(any);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(BM_Words)->Unit(benchmark::kMillisecond);

// The whole dispatch of a line: rule, names, colour and damage.
void BM_FindRule(benchmark::State& state) {
  TLoaded loaded(static_cast<int>(state.range(0)), Options(false));
  TCaptureConverter& c = loaded.Converter;
  const auto& lines = Lines();
  for (auto _ : state) {
    state.PauseTiming();
    c.Combatants.Clear();
    state.ResumeTiming();
    for (const std::string& line : lines) {
      c.CurLine = line;
      c.FindRule(c.CurLine);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}
BENCHMARK(BM_FindRule)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
