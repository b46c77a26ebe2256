// The conversion object: every piece of state a run needs, and every step of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colorize/classes.h"
#include "colorize/outline.h"
#include "colorize/palette.h"
#include "colorize/words.h"
#include "core/bytes.h"
#include "core/filesystem.h"
#include "core/host.h"
#include "core/options.h"
#include "core/textfile.h"
#include "rules/ruleindex.h"
#include "stats/combatants.h"

namespace tavrix {

enum class TRunOutcome { Cancelled, Refused, Converted };

// Has the C library give large blocks back to the system once they are freed, instead of keeping
// them for the thread that freed them: a capture of very long lines, read on helper threads,
// would otherwise keep several times its longest line. For a program to call at its start.
void ReturnLargeBlocksToTheSystem();

// The document's name beside the capture: an extension of up to five characters replaced by
// "html", else ".html" appended; in forum markup the whole name followed by ".mfc".
std::string DeriveOutputName(std::string_view capture, bool forum);

class TCaptureConverter {
 public:
  explicit TCaptureConverter(TFileSystem* fs = nullptr);

  // Conversion run and dispatch.
  TRunOutcome RunConversion(const TConversionOptions& options, TConverterHost& host);
  void MakeNewFile();
  void AddHTMLHeader();
  void AddHTMLFooter();
  void FindRule(std::string_view line);

  // Rule files.
  void ReaddataFile();
  // Cuts Rules and Roster for the dispatch and the name lookups; the load does it after reading.
  void IndexRules();

  // Pattern matching.
  bool Match(std::string_view line, std::string_view pattern);
  static void GetParm(std::string& pattern);

  // Combatant names.
  void GetSrcTrg(std::string_view line, std::string_view pattern, std::string& source,
                 std::string& target) const;
  int isplayer(std::string_view name) const;

  // Damage accounting and summary.
  void CountDmg(std::string_view source, std::string_view target, std::string_view pattern,
                std::string_view cls);
  void AddDmgTable();

  // Colourizer.
  void Colorize(std::string_view line, std::string_view cls);

  // Wraps a tag text in the current delimiters.
  std::string addflags(std::string_view tag) const;

  // Prepares the per-run state as a run's start does (delimiters, size, flags, palette); for
  // callers that drive single steps, such as tests and benchmarks.
  void StartRun(const TConversionOptions& options);

  // State, in the order the program has always kept it.
  TConversionOptions Options;
  std::string InFileName;
  std::string OutFileName;
  std::string CurLine;
  std::string TagOpen;
  std::string TagClose;
  std::string CurColor;
  std::string SizeAttr;
  player_var Combatants;
  std::string LastSource;
  bool ListingClosed = false;
  bool PartyTableClosed = false;
  bool StatsTableClosed = false;
  TTextInput InFile;
  TTextOutput OutFile;
  std::unique_ptr<std::vector<std::string>> Rules;
  std::unique_ptr<std::vector<std::string>> Roster;
  std::string MatchedText;

  // The folder the rule files are read from; set from the host by every run.
  std::string RuleFolder;

  // A run reads the capture in stretches of about this many bytes of lines. With ReadAhead, two
  // helper threads read the stretches in turn and find the rules of their lines while the ones
  // before are written; a capture of one stretch, or one that is no regular file, is converted
  // on one thread all the same.
  std::size_t ReadAheadBytes = std::size_t{64} * 1024;
  bool ReadAhead = true;

 private:
  int GetSlot(std::string_view name);
  // GetSlot, remembering the slot of each name it has been asked for.
  int FindSlot(std::string_view name);
  // What the accounting reads of a combat line's own text: the damage and how the blow went.
  struct TStrike {
    std::int32_t Damage = 0;
    bool Critical = false, Surprise = false;  // of a hit
    bool Dodged = false, Deflected = false;   // of a miss; deflected or glanced off
  };
  static TStrike ReadStrike(std::string_view line, TDamageKind kind);
  // CountDmg of a line read as given, with the class's branch given and, where known (else -1),
  // the roster positions the names were taken from.
  void CountDmgAs(const TStrike& strike, std::string_view source, std::string_view target,
                  TDamageKind kind, long sourceRoster = -1, long targetRoster = -1);
  // FindSlot for a name taken from the roster at the given position, remembered by position.
  int RosterSlot(std::size_t roster, std::string_view name);
  // The names of a line's parties, as found: a roster position, or one of these.
  static constexpr long kNoName = -1, kYouName = -2;
  std::string_view NameOf(long name) const;
  // The roster names found in a line, by roster position and first byte.
  struct TNameSpan {
    std::size_t Roster;
    std::size_t Start;
  };
  // GetSrcTrg with the pattern's first fragment and what the pattern names given; the names as
  // found. spans is scratch space; unfoundSource stands for the source when none is found (what
  // GetSrcTrg's caller had in it).
  void FindNames(std::string_view line, const TNeedle& matched, bool hasSource, bool hasTarget,
                 long& sourceName, long& targetName, std::vector<TNameSpan>& spans,
                 std::string_view unfoundSource = {}) const;
  void AddDmgToKind(int kind, std::int32_t amount);
  int PickNext();
  void ReadRuleFile(const std::string& path);

  // What a line's conversion needs to know of it that depends on the line and the rule files
  // alone: its rule, the names of its parties, what the accounting and the colourizer read of its
  // text. Finding that touches nothing the writing of other lines does, so it can run ahead on
  // other threads.
  static constexpr long kNoRules = -2;
  struct TFinding {
    long Rule;  // by the index's numbers; -1 for none, kNoRules when there are no rules
    long Source, Target;
    TStrike Strike;       // of a counted line
    std::uint64_t Words;  // of an unmatched line: the recognized words of its working line
    bool Safe;            // IsSafe
  };
  // The scratch space of examining lines: one for each thread that examines.
  struct TExamining {
    TRuleIndex::TScratch Index;
    std::vector<TNameSpan> Spans;
    std::string Escaped;
  };
  TFinding Examine(std::string_view line, TExamining& examining) const;
  void Convert(std::string_view line, const TFinding& finding);
  // Reads, examines and converts every line of the capture.
  void ConvertCapture();
  struct TLineBatch;
  class TExaminers;
  void ReadBatch(TLineBatch& batch);
  void ReleaseLongLines(TLineBatch& batch) const;
  void ExamineAll(TLineBatch& batch, TExamining& examining) const;
  void ConvertAll(const TLineBatch& batch);
  void BuildPalette();
  void CloseFiles() noexcept;
  // Whether the line holds nothing that the output form escapes.
  bool IsSafe(std::string_view line) const;
  // The line made safe for the output form: the line itself, or its escaped text in escaped.
  std::string_view WorkingLine(std::string_view line, bool safe, std::string& escaped) const;
  // The colourizer with the class's branch given and, where the line has been examined, what
  // was found (else it is looked for as needed).
  void ColorizeAs(std::string_view line, TLineKind kind, const TFinding* found = nullptr);
  // The unmatched-line rules and the table rules; both work on the working line and its words.
  void ColorizeUnmatched(TOutLine& out);
  void ColorizeTables(TOutLine& out);

  TFileSystem* fs_;
  TConverterHost* host_ = nullptr;  // only while a run is under way
  TPalette tags_;
  // Cut once per run from Rules and Roster; the dispatch and the name lookups use them.
  TRuleIndex index_;
  // What the dispatch needs of each rule, by the index's numbers, worked out from its class and
  // pattern once instead of for every line the rule matches.
  struct TRuleFacts {
    TNeedle First;  // the pattern's first fragment, kept in index_
    TLineKind Kind;
    TDamageKind Damage;
    bool Counts;  // the class names a hit or a miss
    bool HasSource, HasTarget;
  };
  std::vector<TRuleFacts> ruleFacts_;
  std::vector<std::string> rosterNames_;
  struct TSlotMemo {
    std::string Name;
    int Slot = 0;
    std::uint32_t Generation = 0;
  };
  TSlotMemo slotMemo_[256];
  // By roster position, sized with the roster by IndexRules: the slot of its name and the
  // table's generation then.
  std::vector<std::pair<std::uint32_t, int>> rosterSlots_;
  TNameIndex rosterIndex_;
  // Scratch space reused from line to line.
  TExamining examining_;       // when lines are examined on the run's thread
  std::string work_;           // the escaped line, when escaping changed it
  std::string_view workView_;  // the working line: work_ or the capture line itself
  TWordSet workWords_;         // the recognized words in work_, for the unmatched-line rules
  TOutLine out_;
};

}  // namespace tavrix
