// Per-line kernels of a conversion, for profiling: finding the rule of a line (the index and the
// plain loop over the rules), examining a line, colourizing, and the byte searches the stages are
// built on against the C library's.
//
//   TAVRIX_CAPTURE=capture.txt TAVRIX_RULES=folder tavrix_kernels [benchmark flags]
//
// TAVRIX_RULES holds the folders r10, r100 and r1000, each with a data.txt (bench/run makes
// them with tavrix_gen); the first 200,000 lines of the capture are used.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colorize/colorizer.h"
#include "markup/marks.h"
#include "reference.h"
#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "rules/words.h"
#include "text/bytes.h"
#include "text/escape.h"
#include "text/textfile.h"

namespace {

using namespace tavrix;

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
    TTextInput in(TFileSystem::Real());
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

std::unique_ptr<const TRuleSet> Rules(std::int64_t count) {
  return TRuleSet::Load(std::string(Env("TAVRIX_RULES")) + "/r" + std::to_string(count),
                        TFileSystem::Real());
}

void Processed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(Lines())));
}

void BM_FindFirst(benchmark::State& state) {
  const auto rules = Rules(state.range(0));
  TRuleIndex::TScratch scratch;
  long found = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) found += rules->Index().FindFirst(line, scratch);
  }
  benchmark::DoNotOptimize(found);
  Processed(state);
}
BENCHMARK(BM_FindFirst)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The reference: every rule's pattern cut and tried anew, in file order.
void BM_MatchLoop(benchmark::State& state) {
  const auto rules = Rules(state.range(0));
  long found = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) found += test::FirstRuleByTrying(rules->Rules(), line);
  }
  benchmark::DoNotOptimize(found);
  Processed(state);
}
BENCHMARK(BM_MatchLoop)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// What the helper threads do for each line: its rule, parties, strike, words.
void BM_Examine(benchmark::State& state) {
  const auto rules = Rules(state.range(0));
  const TClassifier classifier(*rules, TEscaping::Html, true);
  TClassifier::TScratch scratch;
  long found = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) found += classifier.Examine(line, scratch).Rule;
  }
  benchmark::DoNotOptimize(found);
  Processed(state);
}
BENCHMARK(BM_Examine)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The colourizer alone, each line as the 100-rule file classifies it.
void BM_Colorize(benchmark::State& state) {
  const bool forum = state.range(0) != 0;
  const auto rules = Rules(100);
  const TEscaping escaping = forum ? TEscaping::Forum : TEscaping::Html;
  const TClassifier classifier(*rules, escaping, true);
  TClassifier::TScratch scratch;
  std::vector<TFinding> findings;
  for (const std::string& line : Lines()) findings.push_back(classifier.Examine(line, scratch));
  const TMarkTexts texts(forum ? '[' : '<', forum ? ']' : '>', 2, true);
  TColorizer colorizer(texts, escaping, false, false);
  std::size_t written = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < Lines().size(); ++i) {
      const TFinding& f = findings[i];
      const TLineKind kind =
          f.Rule < 0 ? TLineKind::Unmatched : rules->Facts(static_cast<std::size_t>(f.Rule)).Kind;
      written += colorizer.Colorize(Lines()[i], kind, f.Words, f.Safe).Tokens().size();
    }
  }
  benchmark::DoNotOptimize(written);
  Processed(state);
}
BENCHMARK(BM_Colorize)->ArgName("forum")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The words of the unmatched-line recognitions, found in each line.
void BM_Words(benchmark::State& state) {
  TWordSet words;
  std::uint64_t any = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      words.Find(line);
      any += words.Has("You notice");
    }
  }
  benchmark::DoNotOptimize(any);
  Processed(state);
}
BENCHMARK(BM_Words)->Unit(benchmark::kMillisecond);

// The byte searches: the project's own against the C library's, for the words the stages look
// for in every line.
constexpr const char* kNeedles[] = {"damage", " hits ", "You notice", "- Frontrank", ":"};

void BM_FindText(benchmark::State& state) {
  std::vector<TNeedle> needles;
  for (const char* n : kNeedles) needles.emplace_back(n);
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      for (const TNeedle& n : needles) found += FindText(line, n) != std::string_view::npos;
    }
  }
  benchmark::DoNotOptimize(found);
  Processed(state);
}
BENCHMARK(BM_FindText)->Unit(benchmark::kMillisecond);

void BM_Memmem(benchmark::State& state) {
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      for (const char* n : kNeedles) {
        found += memmem(line.data(), line.size(), n, std::strlen(n)) != nullptr;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  Processed(state);
}
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);

void BM_IsSafe(benchmark::State& state) {
  std::size_t safe = 0;
  for (auto _ : state) {
    for (const std::string& line : Lines()) safe += IsSafe(line, TEscaping::Html);
  }
  benchmark::DoNotOptimize(safe);
  Processed(state);
}
BENCHMARK(BM_IsSafe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
