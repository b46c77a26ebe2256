// The modern page. The log is lists of lines and tables of rows; a line or row carries the class of
// its kind of message, and the colours come from the stylesheet. Everything in the log is laid out
// inline, each line an inline block that ends in a newline of its own (but the last), so that the
// log's text, copied, is the capture's text line by line, and a hidden line takes its newline
// with it. Table cells flow as text for the same reason, set in a fixed font so that the game's
// own spacing keeps their columns; the cells span no columns, so that every column of a table
// starts in its first row.
//
// The stylesheet holds only the classes the page uses, which are known once the last line is
// written: the body is kept until then, in memory up to a bound and beyond it in a temporary file
// beside the document, and written after the head.
#include "markup/page.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "markup/charts.h"
#include "rules/classes.h"
#include "text/decode.h"
#include "text/failure.h"
#include "text/version.h"

namespace tavrix {

namespace {

constexpr int kColours = 12;
constexpr int kSilver = static_cast<int>(TMark::Silver) - static_cast<int>(TMark::Cyan);
// The classes of the colours, by colour mark from Cyan to Yellow.
constexpr char kColourClass[] = "CRDTSPOGMBWY";
constexpr std::string_view kColourName[kColours] = {"cyan",    "red",    "dark red", "teal",
                                                    "silver",  "purple", "olive",    "green",
                                                    "magenta", "blue",   "white",    "yellow"};

int ColourIndex(TMark mark) { return static_cast<int>(mark) - static_cast<int>(TMark::Cyan); }

bool IsCell(TMark mark) {
  return mark == TMark::Cell || mark == TMark::RightCell || mark == TMark::FiveWideCell ||
         mark == TMark::FourWideCell || mark == TMark::FourWideCell2;
}

// Bytes written as they are: printable ASCII but the four that HTML escapes.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
  return plain;
}();

// The end of the run of plain bytes from p: most game text is one such run.
const char* PlainRun(const char* p, const char* end) {
#ifdef __SSE2__
  // Bytes past ASCII are negative as signed bytes, so "less than a blank" catches them with the
  // controls.
  const __m128i blank = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'),
                lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quote)));
    const int mask = _mm_movemask_epi8(odd);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

void AppendNumber(std::uint64_t n, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void AppendNumber(std::int64_t n, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// Class names of the kinds: a, b, ..., z, aa, ab, ...; never those of the colours, which are
// capitals.
std::string KindClassName(std::size_t index) {
  std::string name;
  ++index;
  while (index > 0) {
    --index;
    name.insert(name.begin(), static_cast<char>('a' + index % 26));
    index /= 26;
  }
  return name;
}

// The body of the page until the head can be written: in memory up to a bound, then in a
// temporary file beside the document, unlinked as soon as it is made so that nothing is left
// behind whatever way the run ends.
class TBody {
 public:
  TBody(TFileSystem& fs, std::string folder) : fs_(fs), folder_(std::move(folder)) {
    text_.reserve(kMemory + kChunk);
  }
  ~TBody() {
    if (fd_ >= 0) fs_.Close(fd_);
  }
  TBody(const TBody&) = delete;
  TBody& operator=(const TBody&) = delete;

  std::string& Text() { return text_; }
  // After each line: hands the text on once there is enough of it.
  void Check() {
    if (text_.size() >= (fd_ >= 0 ? kChunk : kMemory)) Spill();
  }
  // Writes all of the body to out, after what out already holds.
  void WriteTo(TTextOutput& out) {
    if (fd_ < 0) {
      out.WriteText(text_);
      return;
    }
    Spill();
    if (fs_.Seek(fd_, 0, SEEK_SET) < 0) throw TIOFailure::FromErrno(errno);
    text_.resize(kChunk);
    for (;;) {
      const ssize_t got = fs_.Read(fd_, text_.data(), text_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        throw TIOFailure::FromErrno(errno);
      }
      if (got == 0) break;
      out.WriteText(std::string_view(text_.data(), static_cast<std::size_t>(got)));
    }
    text_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{256} * 1024;
  static constexpr std::size_t kMemory = std::size_t{2} * 1024 * 1024;

  void Spill() {
    if (fd_ < 0) Open();
    std::size_t done = 0;
    while (done < text_.size()) {
      const ssize_t put = fs_.Write(fd_, text_.data() + done, text_.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw TIOFailure::FromErrno(errno);
      }
      if (put == 0) throw TIOFailure::FromErrno(ENOSPC);
      done += static_cast<std::size_t>(put);
    }
    text_.clear();
    // What a very long line made it hold is given back.
    if (text_.capacity() > kMemory + kChunk) {
      text_.shrink_to_fit();
      text_.reserve(kChunk);
    }
  }

  void Open() {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = folder_ + "/.tavrix2html-" + std::to_string(getpid()) + "-" +
                               std::to_string(counter++) + ".part";
      const int fd = fs_.Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        throw TIOFailure::FromErrno(errno);
      }
      fd_ = fd;
      if (fs_.Unlink(path.c_str()) != 0) throw TIOFailure::FromErrno(errno);
      return;
    }
    throw TIOFailure::FromErrno(EEXIST);
  }

  TFileSystem& fs_;
  std::string folder_;
  std::string text_;
  int fd_ = -1;
};

std::string SpillFolder(const std::string& output) {
  if (output.empty() || output == "-") {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
  }
  const std::size_t slash = output.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : output.substr(0, slash);
}

// A kind of message: a rule's class, or a built-in recognition.
struct TKind {
  std::string Name;   // its CSS class
  std::string Label;  // what it is, for the stylesheet's comment
  int Colour = -1;    // of its first line; a line in another colour says so with a second class
  bool Combat = false, Chat = false;
};

class TPageWriter : public TMarkupWriter {
 public:
  TPageWriter(const TWriterOptions& options, TTextOutput& out)
      : out_(out),
        texts_('<', '>', options.FontSize, !options.TerminalFont),
        mono_(options.TerminalFont),
        palette_(options.Palette),
        charts_(options.Charts),
        title_(options.Title),
        body_(options.Files ? *options.Files : TFileSystem::Real(), SpillFolder(options.Output)) {
    recognitionKinds_.fill(-1);
  }

  const TMarkTexts& Texts() const override { return texts_; }
  TEscaping Escaping() const override { return TEscaping::Html; }
  bool ReadsMarks() const override { return true; }

  void Head() override {}
  void Line(const TOutLine& line, const TLineInfo& info) override;
  bool ShowsSession() const override { return true; }
  void Session(const TSessionView& view) override;
  void Summary(const TSummaryTable& table) override;
  void End() override;

 private:
  int KindOf(const TLineInfo& info);
  // The colour of the first text of a line, and of a row.
  int LineColour(const std::vector<TOutLine::TToken>& tokens, std::size_t from);
  static int RowColour(const std::vector<TOutLine::TToken>& tokens, std::size_t from);
  // The element's opening tag up to its class.
  void OpenElement(std::string_view tag, const TLineInfo& info, int colour);
  // Text of the colour, inside an element of the element colour.
  void Colour(int colour) {
    if (colour == span_) return;
    std::string& b = body_.Text();
    if (span_ != element_) b += "</span>";
    if (colour != element_) {
      b += "<span class=";
      b += kColourClass[colour];
      b += '>';
      usedColours_[colour] = true;
    }
    span_ = colour;
  }
  void EndSpan() {
    if (span_ != element_) body_.Text() += "</span>";
    span_ = element_;
  }
  void Piece(const TOutLine::TToken& token, TRawCursor& cursor, std::string_view raw, bool utf8,
             int colour) {
    const std::size_t from = cursor.RawAt(token.From), to = cursor.RawAt(token.To);
    if (from >= to) return;
    Colour(colour);
    AppendPageText(raw.substr(from, to - from), utf8, body_.Text());
  }
  void Push(int colour) {
    // Colours are never closed but by a heading's end: the oldest of a very long run are let go.
    if (stack_.size() >= 4096) stack_.erase(stack_.begin(), stack_.begin() + 2048);
    stack_.push_back(static_cast<std::uint8_t>(colour));
  }
  int Top() const { return stack_.empty() ? kSilver : stack_.back(); }
  void PlainLine(const TOutLine& line, const TLineInfo& info, std::size_t from);
  void RowLine(const TOutLine& line, const TLineInfo& info, std::size_t from);
  void StartCell(int span);
  void CloseList() {
    if (!listOpen_) return;
    body_.Text() += "</ol>";
    listOpen_ = false;
  }
  void CloseTable() {
    closeTable_ = false;
    if (!tableOpen_) return;
    body_.Text() += "</table>";
    tableOpen_ = false;
    tableWidth_ = 0;
  }
  void CloseLog() {
    if (logClosed_) return;
    CloseList();
    CloseTable();
    body_.Text() += "</div>\n";
    logClosed_ = true;
  }
  std::string Stylesheet() const;

  TTextOutput& out_;
  TMarkTexts texts_;
  bool mono_;
  TPalette palette_;
  bool charts_;
  std::string title_;
  TBody body_;

  std::vector<TKind> kinds_;
  std::unordered_map<std::string, int> ruleKinds_;
  // The kind of each rule's class text as the rule set holds it, so that a line's kind is found
  // without comparing texts.
  std::unordered_map<const char*, int> classKinds_;
  std::array<int, static_cast<std::size_t>(TRecognition::StatsRow) + 1> recognitionKinds_;
  std::array<bool, kColours> usedColours_{};

  std::vector<std::uint8_t> stack_;  // the colours in force, the last on top
  std::vector<std::uint8_t> cellStack_;
  int element_ = kSilver, span_ = kSilver;

  bool started_ = false;  // whether a line has been written
  bool listOpen_ = false;
  bool tableOpen_ = false, closeTable_ = false;
  int tableWidth_ = 0;  // columns of the table's first row; 0 while it has none
  int column_ = 0;
  bool cellOpen_ = false;
  bool logClosed_ = false;
  bool summary_ = false;
  TSections sections_;  // of the session's figures
};

int TPageWriter::KindOf(const TLineInfo& info) {
  if (info.Recognition == TRecognition::None && info.Matched && info.Class != "???") {
    const auto known = classKinds_.find(info.Class.data());
    if (known != classKinds_.end()) return known->second;
    const std::string key(info.Class);
    auto [at, added] = ruleKinds_.try_emplace(key, static_cast<int>(kinds_.size()));
    if (added) {
      TKind kind;
      kind.Name = KindClassName(kinds_.size());
      kind.Label = "class ";
      AppendDecoded(info.Class, kind.Label);
      // Blows and misses that the accounting counts, misses of spells, and the class meant
      // for the rest of a fight ("*Combat Engaged*").
      kind.Combat = DamageKindOf(info.Class) != TDamageKind::None ||
                    LineKindOf(info.Class) == TLineKind::Miss || info.Class == "combat";
      kinds_.push_back(std::move(kind));
    }
    classKinds_.emplace(info.Class.data(), at->second);
    return at->second;
  }
  int& slot = recognitionKinds_[static_cast<std::size_t>(info.Recognition)];
  if (slot < 0) {
    slot = static_cast<int>(kinds_.size());
    TKind kind;
    kind.Name = KindClassName(kinds_.size());
    kind.Label = RecognitionName(info.Recognition);
    const TRecognition r = info.Recognition;
    kind.Chat = r == TRecognition::Chat || r == TRecognition::GangChat ||
                r == TRecognition::Telepath || r == TRecognition::Broadcast;
    kinds_.push_back(std::move(kind));
  }
  return slot;
}

int TPageWriter::LineColour(const std::vector<TOutLine::TToken>& tokens, std::size_t from) {
  // The colours this line pushes, and how many of those in force before it it ends.
  std::uint8_t pushed[16];
  std::size_t pushes = 0, pops = 0;
  std::vector<std::uint8_t> more;
  auto top = [&]() -> int {
    if (!more.empty()) return more.back();
    if (pushes > 0) return pushed[pushes - 1];
    return stack_.size() > pops ? stack_[stack_.size() - 1 - pops] : kSilver;
  };
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return top();
    } else if (t.From != 0) {
      continue;
    } else if (IsColour(t.Mark)) {
      if (pushes < 16) {
        pushed[pushes++] = static_cast<std::uint8_t>(ColourIndex(t.Mark));
      } else {
        more.push_back(static_cast<std::uint8_t>(ColourIndex(t.Mark)));
      }
    } else if (t.Mark == TMark::EndFont) {
      if (!more.empty()) {
        more.pop_back();
      } else if (pushes > 0) {
        --pushes;
      } else {
        ++pops;
      }
    }
  }
  return top();
}

int TPageWriter::RowColour(const std::vector<TOutLine::TToken>& tokens, std::size_t from) {
  int colour = kSilver;
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return colour;
    } else if (t.From == 0 && IsColour(t.Mark)) {
      colour = ColourIndex(t.Mark);
    } else if (t.From == 0 && IsCell(t.Mark)) {
      colour = kSilver;
    }
  }
  return colour;
}

void TPageWriter::OpenElement(std::string_view tag, const TLineInfo& info, int colour) {
  std::string& b = body_.Text();
  TKind& kind = kinds_[static_cast<std::size_t>(KindOf(info))];
  if (kind.Colour < 0) kind.Colour = colour;
  b += '<';
  b += tag;
  if (info.Number != 0) {
    b += " id=L";
    AppendNumber(info.Number, b);
  }
  b += " class=";
  if (colour == kind.Colour) {
    b += kind.Name;
  } else {
    b += '"';
    b += kind.Name;
    b += ' ';
    b += kColourClass[colour];
    b += '"';
    usedColours_[colour] = true;
  }
  b += '>';
  element_ = span_ = colour;
}

void TPageWriter::Line(const TOutLine& line, const TLineInfo& info) {
  const std::vector<TOutLine::TToken>& tokens = line.Tokens();
  std::size_t k = 0;
  // A table the colourizer ends before this line.
  for (; k < tokens.size() && tokens[k].Mark == TMark::EndTable; ++k) {
    if (tokens[k].From == 0) closeTable_ = true;
  }
  if (k == tokens.size() && info.Number == 0) {
    closeTable_ = true;
    return;
  }
  // The newline that ends the line before goes into its element, before anything is closed.
  if (started_) body_.Text() += '\n';
  started_ = true;
  if (closeTable_) CloseTable();
  bool row = false;
  for (std::size_t i = k; i < tokens.size() && !row; ++i) {
    const TMark m = tokens[i].Mark;
    row = IsCell(m) || m == TMark::PartyTable || m == TMark::StatsTable;
  }
  if (row) {
    RowLine(line, info, k);
  } else {
    PlainLine(line, info, k);
  }
  body_.Check();
}

void TPageWriter::PlainLine(const TOutLine& line, const TLineInfo& info, std::size_t from) {
  CloseTable();
  std::string& b = body_.Text();
  if (!listOpen_) {
    b += "<ol>";
    listOpen_ = true;
  }
  OpenElement("li", info, LineColour(line.Tokens(), from));
  const bool utf8 = IsUtf8(info.Raw);
  TRawCursor cursor(info.Raw, line.Work(), utf8);
  for (std::size_t k = from; k < line.Tokens().size(); ++k) {
    const TOutLine::TToken& t = line.Tokens()[k];
    if (t.Mark == TMark::Text) {
      Piece(t, cursor, info.Raw, utf8, Top());
    } else if (t.From != 0) {
      continue;  // the rest of a mark an insertion cut: the mark took effect at its start
    } else if (IsColour(t.Mark)) {
      Push(ColourIndex(t.Mark));
    } else if (t.Mark == TMark::EndFont) {
      if (!stack_.empty()) stack_.pop_back();
    }
  }
  EndSpan();
}

void TPageWriter::StartCell(int span) {
  if (cellOpen_ && tableWidth_ > 0 && column_ >= tableWidth_) {
    cellStack_.clear();
    return;  // no column left: the rest stays in the last cell
  }
  if (tableWidth_ > 0 && column_ + span > tableWidth_) span = tableWidth_ - column_;
  EndSpan();
  std::string& b = body_.Text();
  b += "<td";
  if (span > 1) {
    b += " colspan=";
    AppendNumber(static_cast<std::uint64_t>(span), b);
  }
  b += '>';
  column_ += span;
  cellOpen_ = true;
  cellStack_.clear();
}

void TPageWriter::RowLine(const TOutLine& line, const TLineInfo& info, std::size_t from) {
  CloseList();
  const std::vector<TOutLine::TToken>& tokens = line.Tokens();
  // A table opened before the first cell starts a new one.
  for (std::size_t k = from; k < tokens.size() && !IsCell(tokens[k].Mark); ++k) {
    const TMark m = tokens[k].Mark;
    if ((m == TMark::PartyTable || m == TMark::StatsTable) && tokens[k].From == 0) CloseTable();
  }
  std::string& b = body_.Text();
  if (!tableOpen_) {
    b += "<table>";
    tableOpen_ = true;
    tableWidth_ = 0;
  }
  OpenElement("tr", info, RowColour(tokens, from));
  column_ = 0;
  cellOpen_ = false;
  cellStack_.clear();
  bool close = false;
  const bool utf8 = IsUtf8(info.Raw);
  TRawCursor cursor(info.Raw, line.Work(), utf8);
  auto colour = [this] { return cellStack_.empty() ? kSilver : cellStack_.back(); };
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (!cellOpen_ && t.To > t.From) StartCell(1);
      Piece(t, cursor, info.Raw, utf8, colour());
    } else if (t.From != 0) {
      continue;
    } else if (IsCell(t.Mark)) {
      StartCell(1);
    } else if (IsColour(t.Mark)) {
      if (cellStack_.size() < 64)
        cellStack_.push_back(static_cast<std::uint8_t>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      if (!cellStack_.empty()) cellStack_.pop_back();
    } else if (t.Mark == TMark::EndTable) {
      close = true;
    }
  }
  if (!cellOpen_) StartCell(1);
  EndSpan();
  // Every row as wide as the first, so that the table holds together.
  if (tableWidth_ == 0) {
    tableWidth_ = column_;
  } else if (column_ < tableWidth_) {
    const int rest = tableWidth_ - column_;
    b += "<td";
    if (rest > 1) {
      b += " colspan=";
      AppendNumber(static_cast<std::uint64_t>(rest), b);
    }
    b += '>';
  }
  // Closed with the next line, once this one's newline is in its last cell.
  if (close) closeTable_ = true;
}

void TPageWriter::Session(const TSessionView& view) {
  CloseLog();
  sections_ = AppendSessionSections(view, charts_, SeriesColours(palette_).size(), body_.Text());
  body_.Check();
}

void TPageWriter::Summary(const TSummaryTable& table) {
  CloseLog();
  summary_ = true;
  std::string& b = body_.Text();
  b += "<div class=wide tabindex=0>\n<table class=sum>\n<caption>Damage summary</caption>\n";
  b += "<thead><tr><th scope=col>Character<th scope=col>Swings<th scope=col>Hit % of swings"
       "<th scope=col>Crit % of swings<th scope=col>Miss % of swings<th scope=col>Hit damage"
       "<th scope=col>Hit average<th scope=col>Crit damage<th scope=col>Crit average"
       "<th scope=col>Spell damage<th scope=col>Spell average<th scope=col>Attacks taken"
       "<th scope=col>AC % of attacks taken<th scope=col>Dodge % of attacks taken"
       "<th scope=col>Damage taken<th scope=col>Total damage\n<tbody>\n";
  for (const TSummaryRow& row : table.Rows) {
    b += "<tr><th scope=row>";
    AppendPageText(row.Name, IsUtf8(row.Name), b);
    const std::int64_t numbers[] = {
        row.Attacks,    row.HitPercent, row.CritPercent,  row.MissPercent, row.HitDamage,
        row.HitAverage, row.CritDamage, row.CritAverage,  row.SpellDamage, row.SpellAverage,
        row.Defences,   row.AcPercent,  row.DodgePercent, row.DamageTaken, row.TotalDamage};
    for (std::int64_t n : numbers) {
      b += "<td>";
      AppendNumber(n, b);
    }
    b += '\n';
  }
  b += "<tfoot><tr><th scope=row colspan=15>Grand total<td>";
  AppendNumber(table.GrandTotal, b);
  b += "\n</table>\n</div>\n";
  body_.Check();
}

std::string TPageWriter::Stylesheet() const {
  std::string s;
  auto rgb = [this](int colour, bool light) {
    return Hex(
        ColourOf(static_cast<TMark>(colour + static_cast<int>(TMark::Cyan)), palette_, light));
  };
  const bool themes = palette_ == TPalette::Readable;
  s += "/* tavrix2html ";
  s += kVersion;
  s += ". Colours: ";
  bool first = true;
  for (int c = 0; c < kColours; ++c) {
    if (!usedColours_[c]) continue;
    s += first ? "" : ", ";
    s += kColourClass[c];
    s += ' ';
    s += kColourName[c];
    first = false;
  }
  s += first ? "none" : "";
  s += ". Kinds of message:";
  for (const TKind& kind : kinds_) {
    s += ' ';
    s += kind.Name;
    s += ' ';
    for (char c : kind.Label) s += (c == '*' || c == '<' || c == '>') ? '?' : c;
    s += ';';
  }
  s += " */\n";
  auto colours = [&](bool light) {
    s += "body{background:";
    s += Hex(Background(light));
    s += ";color:";
    s += rgb(kSilver, light);
    s += "}\n";
    for (const TKind& kind : kinds_) {
      if (kind.Colour < 0 || kind.Colour == kSilver) continue;
      s += '.';
      s += kind.Name;
      s += "{color:";
      s += rgb(kind.Colour, light);
      s += "}\n";
    }
    for (int c = 0; c < kColours; ++c) {
      if (!usedColours_[c]) continue;
      s += '.';
      s += kColourClass[c];
      s += "{color:";
      s += rgb(c, light);
      s += "}\n";
    }
    AppendSectionColours(sections_, palette_, light, s);
  };
  s += "body{margin:0 auto;max-width:90rem;padding:0 .75rem 1rem;"
       "font:1rem/1.45 system-ui,sans-serif;overflow-wrap:anywhere}\n"
       "h1{font-size:1.25rem;margin:.75rem 0 .5rem}\n"
       "label{margin:0 1.25rem 0 .35rem}\n"
       ".log ol{display:inline;margin:0;padding:0;list-style:none}\n"
       ".log table,.log tbody,.log td{display:inline;padding:0}\n"
       ".log ol,.log table,.log tbody{vertical-align:top}\n"
       ":target{outline:1px dotted}\n";
  if (mono_) {
    s += ".log{margin:.75rem 0;font-family:monospace;overflow-x:auto;overflow-wrap:normal}\n"
         ".log li{display:inline-block;min-width:100%;min-height:1.45em;vertical-align:top;"
         "white-space:pre}\n";
  } else {
    s += ".log{margin:.75rem 0;white-space:pre-wrap}\n"
         ".log li{display:inline-block;width:100%;min-height:1.45em;vertical-align:top;"
         "box-sizing:border-box;padding-left:2ch;text-indent:-2ch}\n"
         ".log table{font-family:monospace}\n"
         ".log tr{display:inline-block;width:100%;vertical-align:top;box-sizing:border-box;"
         "padding-left:2ch;text-indent:-2ch}\n";
  }
  if (summary_ || sections_.Fights || sections_.HitPoints) {
    s += ".wide{overflow-x:auto}\n"
         ".sum{border-collapse:collapse;margin:.5rem 0;overflow-wrap:normal}\n"
         ".sum caption{text-align:left;font-weight:bold;padding:.25rem 0}\n"
         ".sum th,.sum td{border:1px solid #808080;padding:.15rem .5rem}\n"
         ".sum td{text-align:right}\n"
         ".sum tbody th,.sum tfoot th{text-align:left}\n";
  }
  AppendSectionLayout(sections_, s);
  // The filters: check boxes before the log, and lines hidden by their kind.
  s += "#fc:checked~.log table";
  std::string combat = "#fc:checked~.log li";
  for (const TKind& kind : kinds_) {
    if (!kind.Combat) continue;
    combat += ":not(.";
    combat += kind.Name;
    combat += ')';
  }
  s += ',';
  s += combat;
  for (const TKind& kind : kinds_) {
    if (!kind.Chat) continue;
    s += ",#fh:checked~.log .";
    s += kind.Name;
  }
  s += "{display:none}\n";
  colours(false);
  if (themes) {
    s += "@media (prefers-color-scheme:light){\n";
    colours(true);
    s += "}\n";
  }
  return s;
}

void TPageWriter::End() {
  CloseLog();
  std::string head;
  head +=
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
      "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=color-scheme content=\"";
  head += palette_ == TPalette::Readable ? "dark light" : "dark";
  head += "\">\n<title>";
  std::string title;
  AppendPageText(title_, IsUtf8(title_), title);
  if (title.empty()) title = "capture";
  head += title;
  head += "</title>\n<style>\n";
  head += Stylesheet();
  head += "</style>\n</head>\n<body>\n<header><h1>";
  head += title;
  head += "</h1>";
  AppendSectionLinks(sections_, head);
  head +=
      "</header>\n<main>\n"
      "<input type=checkbox id=fc><label for=fc>combat only</label>"
      "<input type=checkbox id=fh><label for=fh>hide chat</label>\n<div class=log";
  head += mono_ ? " tabindex=0>" : ">";
  out_.WriteText(head);
  body_.WriteTo(out_);
  out_.WriteText("</main>\n</body>\n</html>\n");
}

}  // namespace

std::size_t TRawCursor::RawAt(std::size_t work) {
  if (!escaped_) {
    r_ = work < raw_.size() ? work : raw_.size();
  } else {
    while (w_ < work && r_ < raw_.size()) {
      const char c = raw_[r_++];
      w_ += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : 1;
    }
  }
  if (utf8_) {
    while (r_ < raw_.size() && (static_cast<unsigned char>(raw_[r_]) & 0xC0) == 0x80) ++r_;
  }
  return r_;
}

void AppendPageText(std::string_view raw, bool utf8, std::string& out) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p < end) {
    const char* run = p;
    p = PlainRun(p, end);
    out.append(run, p);
    if (p == end) break;
    switch (*p) {
      case '&':
        out += "&amp;";
        ++p;
        continue;
      case '<':
        out += "&lt;";
        ++p;
        continue;
      case '>':
        out += "&gt;";
        ++p;
        continue;
      case '"':
        out += "&quot;";
        ++p;
        continue;
      default:
        break;
    }
    // Bytes past ASCII and controls, decoded together: a UTF-8 character is never cut, and what
    // they decode to holds nothing that needs escaping.
    run = p;
    while (p < end && !kPlain[static_cast<unsigned char>(*p)] && *p != '&' && *p != '<' &&
           *p != '>' && *p != '"') {
      ++p;
    }
    AppendDecoded(std::string_view(run, static_cast<std::size_t>(p - run)), utf8, out);
  }
}

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TPageWriter>(options, out);
}

}  // namespace tavrix
