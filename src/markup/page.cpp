// The modern page. The log is lists of lines and tables of rows; a line or row carries the class of
// its kind of message, and the colours come from the stylesheet. Everything in the log is laid out
// inline, each line an inline block that ends in a newline of its own (but the last), so that the
// log's text, copied, is the capture's text line by line, and a hidden line takes its newline
// with it. Table cells flow as text for the same reason, set in a fixed font so that the game's
// own spacing keeps their columns; the cells span no columns, so that every column of a table
// starts in its first row.
//
// The stylesheet holds only the classes the page uses, which are known once the last line is
// written. A large capture's page keeps room for the longest head it could have and writes its
// body straight after it; any other page keeps its body until the end, in memory up to a bound and
// beyond it in a temporary file beside the document, and writes it after the head. A line's
// class is fixed by the rule set, so that lines can be written ahead on other threads.
#include "markup/page.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "markup/charts.h"
#include "rules/classes.h"
#include "text/behind.h"
#include "text/decode.h"
#include "text/failure.h"
#include "text/spill.h"
#include "text/version.h"

namespace tavrix {

namespace {

constexpr int kSilver = static_cast<int>(ColourIndex(TMark::Silver));
// The colours one line may push over the one in force that it can take back.
constexpr std::size_t kStackDepth = 64;

// The colour in force within a line: its colours go over the one in force before it, and a
// heading's end takes its own back; one that ends more than the line pushed leaves silver.
class TLineColours {
 public:
  explicit TLineColours(int inForce) : inForce_(inForce), top_(inForce) {}
  void Push(int colour) {
    top_ = colour;
    if (depth_ < kStackDepth) stack_[depth_] = static_cast<std::uint8_t>(colour);
    ++depth_;
  }
  void End() {
    if (depth_ == 0) {
      below_ = true;
      top_ = kSilver;
      return;
    }
    --depth_;
    top_ = depth_ > 0 ? stack_[std::min(depth_, kStackDepth) - 1] : below_ ? kSilver : inForce_;
  }
  int Top() const { return top_; }

 private:
  const int inForce_;
  int top_;
  std::uint8_t stack_[kStackDepth];
  std::size_t depth_ = 0;
  bool below_ = false;
};
// The classes of the colours, by colour mark from Cyan to Yellow.
constexpr char kColourClass[] = "CRDTSPOGMBWY";
constexpr std::string_view kColourName[kColours] = {"cyan",    "red",    "dark red", "teal",
                                                    "silver",  "purple", "olive",    "green",
                                                    "magenta", "blue",   "white",    "yellow"};

bool IsCell(TMark mark) {
  return mark == TMark::Cell || mark == TMark::RightCell || mark == TMark::FiveWideCell ||
         mark == TMark::FourWideCell || mark == TMark::FourWideCell2;
}

// Bytes written as they are: printable ASCII but the four that HTML escapes.
bool Plain(char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"'; }

// The end of the run of plain bytes from p: most game text is one such run.
const char* PlainRun(const char* p, const char* end) {
  return p + PlainPrefix(std::string_view(p, static_cast<std::size_t>(end - p)));
}

// A growing run of bytes, the page's body as it is written: as a string, but what is added is
// copied after one test, so that the many small pieces of a line cost little.
class TBuffer {
 public:
  TBuffer() = default;
  TBuffer(TBuffer&& other) noexcept { swap(other); }
  TBuffer& operator=(TBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(TBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  operator std::string_view() const { return std::string_view(data_.get(), size_); }

  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  // The bytes past the old size are left as they were.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  [[gnu::always_inline]] TBuffer& append(const char* p, std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* to = data_.get() + size_;
    size_ += n;
    // Most pieces are short: copied in two moves that may overlap, rather than by a call.
    if (n >= 8 && n <= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = p[i];
    } else {
      std::memcpy(to, p, n);
    }
    return *this;
  }
  [[gnu::always_inline]] TBuffer& append(std::string_view text) {
    return append(text.data(), text.size());
  }
  TBuffer& append(const char* from, const char* to) {
    return append(from, static_cast<std::size_t>(to - from));
  }
  [[gnu::always_inline]] TBuffer& operator+=(std::string_view text) {
    return append(text.data(), text.size());
  }
  TBuffer& operator+=(char c) {
    if (size_ == capacity_) Grow(1);
    data_[size_++] = c;
    return *this;
  }

 private:
  void Grow(std::size_t more) { Reallocate(std::max(size_ + more, 2 * capacity_ + 64)); }
  void Reallocate(std::size_t capacity) {
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Text decoded into out: through a string of the decoded text for a buffer.
void AppendDecodedTo(std::string_view piece, bool utf8, std::string& out) {
  AppendDecoded(piece, utf8, out);
}
void AppendDecodedTo(std::string_view piece, bool utf8, TBuffer& out) {
  std::string text;
  AppendDecoded(piece, utf8, text);
  out.append(text);
}

// Appends the decoded text of raw bytes (see AppendDecoded), escaped for HTML: "&", "<", ">"
// and '"'.
template <typename TOut>
void AppendPageTextTo(std::string_view raw, bool utf8, TOut& out) {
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
    while (p < end && !Plain(*p) && *p != '&' && *p != '<' && *p != '>' && *p != '"') {
      ++p;
    }
    AppendDecodedTo(std::string_view(run, static_cast<std::size_t>(p - run)), utf8, out);
  }
}

template <typename TOut>
void AppendNumber(std::uint64_t n, TOut& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

template <typename TOut>
void AppendNumber(std::int64_t n, TOut& out) {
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
// behind whatever way the run ends. With a thread of its own, the body is handed to the file a
// piece at a time on that thread, while the next piece is written.
class TBody {
 public:
  TBody(TFileSystem& fs, std::string folder, bool thread)
      : fs_(fs), folder_(std::move(folder)), thread_(thread) {
    text_.reserve(kMemory + kChunk);
  }
  ~TBody() {
    writer_.reset();
    if (fd_ >= 0) fs_.Close(fd_);
  }
  TBody(const TBody&) = delete;
  TBody& operator=(const TBody&) = delete;

  TBuffer& Text() { return text_; }
  // From now on the text goes straight to out, as it comes.
  void Straight(TTextOutput& out) { straight_ = &out; }
  // After each line: hands the text on once there is enough of it.
  void Check() {
    if (straight_) {
      if (text_.size() >= kChunk) {
        straight_->WriteText(text_);
        text_.clear();
      }
      return;
    }
    if (text_.size() >= (fd_ >= 0 ? kChunk : kMemory)) Spill();
  }
  // Writes all of the body to out, after what out already holds (the rest of it, to the output
  // it goes straight to).
  void WriteTo(TTextOutput& out) {
    if (fd_ < 0) {
      out.WriteText(text_);
      return;
    }
    Finish();
    WriteAll(text_);
    text_.clear();
    if (fs_.Seek(fd_, 0, SEEK_SET) < 0) throw TIOFailure::FromErrno(errno);
    if (thread_) {
      // The next piece (of a larger size, to start fewer threads) is read on a thread of its own
      // while this one is written.
      std::future<std::size_t> next;
      TBuffer ahead;
      try {
        next = std::async(std::launch::async, [this, &ahead] { return ReadPiece(ahead, kMemory); });
      } catch (const std::system_error&) {
      }
      if (next.valid()) {
        for (;;) {
          const std::size_t got = next.get();
          if (got == 0) break;
          std::swap(text_, ahead);
          next =
              std::async(std::launch::async, [this, &ahead] { return ReadPiece(ahead, kMemory); });
          out.WriteText(std::string_view(text_.data(), got));
        }
        text_.clear();
        return;
      }
    }
    for (;;) {
      const std::size_t got = ReadPiece(text_, kChunk);
      if (got == 0) break;
      out.WriteText(std::string_view(text_.data(), got));
    }
    text_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{256} * 1024;
  static constexpr std::size_t kMemory = std::size_t{2} * 1024 * 1024;

  void Spill() {
    if (fd_ < 0) {
      Open();
      if (thread_) Start();
    }
    if (!writer_) {
      WriteAll(text_);
      text_.clear();
      Shrink(text_);
      return;
    }
    // The piece before has to be in the file first: then this one goes, and the next is
    // written where that one was.
    writer_->Hand(text_);
  }
  // Waits until the writing thread has written every piece, and ends it; raises what failed
  // there.
  void Finish() {
    if (!writer_) return;
    try {
      writer_->Settle();
    } catch (...) {
      writer_.reset();
      throw;
    }
    writer_.reset();
  }
  void Start() {
    try {
      writer_.emplace([this](TBuffer& piece) {
        WriteAll(piece);
        piece.clear();
        Shrink(piece);
      });
    } catch (const std::system_error&) {
      // Without a thread the pieces are written as they come.
    }
  }

  // Reads the next piece of the file into text, of up to size bytes; how many bytes came.
  std::size_t ReadPiece(TBuffer& text, std::size_t size) {
    text.resize(size);
    for (;;) {
      const ssize_t got = fs_.Read(fd_, text.data(), text.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw TIOFailure::FromErrno(errno);
    }
  }
  void WriteAll(const TBuffer& text) {
    room_.Before(fs_, fd_, text.size());
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = fs_.Write(fd_, text.data() + done, text.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw TIOFailure::FromErrno(errno);
      }
      if (put == 0) throw TIOFailure::FromErrno(ENOSPC);
      done += static_cast<std::size_t>(put);
    }
  }
  // What a very long line made a piece hold is given back.
  static void Shrink(TBuffer& text) {
    if (text.capacity() > kMemory + kChunk) {
      text = TBuffer();
      text.reserve(kChunk);
    }
  }

  // Its name goes at once: nothing is left behind, whatever way the run ends.
  void Open() {
    std::string path;
    fd_ = CreateTemporaryFile(fs_, folder_, O_RDWR, path);
    if (fs_.Unlink(path.c_str()) != 0) throw TIOFailure::FromErrno(errno);
  }

  TFileSystem& fs_;
  std::string folder_;
  TBuffer text_;  // being written on the run's thread
  TTextOutput* straight_ = nullptr;
  int fd_ = -1;
  TRoomAhead room_;  // of the file: it goes with the file
  bool thread_;
  // The thread that writes the pieces of text_ to the file while the next one fills.
  std::optional<TWorkBehind<TBuffer>> writer_;
};

// A kind of message: a rule's class, or a built-in recognition.
struct TKind {
  std::string Name;      // its CSS class
  std::string Label;     // what it is, for the stylesheet's comment
  int Colour = kSilver;  // what most of its lines have; a line in another says so with a class
  bool Combat = false, Chat = false;
  std::string Open;  // " class=NAME>", the end of the opening tag of a line of its colour
  void SetName(std::string name) {
    Name = std::move(name);
    Open = " class=" + Name + ">";
  }
};

// The colour the lines of a rule's branch mostly have, as the colourizer gives it.
int ColourOfBranch(TLineKind kind) {
  switch (kind) {
    case TLineKind::Miss:
      return static_cast<int>(ColourIndex(TMark::Teal));
    case TLineKind::Hit:
    case TLineKind::Movement:
      return static_cast<int>(ColourIndex(TMark::Red));
    case TLineKind::Olive:
      return static_cast<int>(ColourIndex(TMark::Olive));
    case TLineKind::Blue:
      return static_cast<int>(ColourIndex(TMark::Blue));
    case TLineKind::Yellow:
      return static_cast<int>(ColourIndex(TMark::Yellow));
    case TLineKind::Cyan:
      return static_cast<int>(ColourIndex(TMark::Cyan));
    case TLineKind::White:
      return static_cast<int>(ColourIndex(TMark::White));
    case TLineKind::Green:
      return static_cast<int>(ColourIndex(TMark::Green));
    default:
      return kSilver;
  }
}

// The colour of the lines of a built-in recognition, as the colourizer gives it.
int ColourOfRecognition(TRecognition r) {
  using R = TRecognition;
  switch (r) {
    case R::Heading:
      return static_cast<int>(ColourIndex(TMark::Cyan));
    case R::HeardMovement:
    case R::AlsoHere:
      return static_cast<int>(ColourIndex(TMark::Purple));
    case R::Encumbrance:
    case R::Wealth:
    case R::GangChat:
    case R::Telepath:
    case R::Exits:
    case R::StatsRow:
      return static_cast<int>(ColourIndex(TMark::Green));
    case R::Broadcast:
      return static_cast<int>(ColourIndex(TMark::Yellow));
    case R::Notice:
      return static_cast<int>(ColourIndex(TMark::Teal));
    default:
      return kSilver;
  }
}

constexpr std::size_t kRecognitions = static_cast<std::size_t>(TRecognition::StatsRow) + 1;

// The kinds a page can hold, each with its class name fixed by its place: the built-in
// recognitions first, then the rule set's classes in the order they first come in its files. So
// a line's class does not depend on the lines before it, and lines can be written ahead.
class TKinds {
 public:
  explicit TKinds(const std::vector<std::string_view>& classes) {
    for (std::size_t r = 0; r < kRecognitions; ++r) {
      const auto recognition = static_cast<TRecognition>(r);
      TKind kind;
      kind.Label = RecognitionName(recognition);
      kind.Colour = ColourOfRecognition(recognition);
      kind.Chat = recognition == TRecognition::Chat || recognition == TRecognition::GangChat ||
                  recognition == TRecognition::Telepath || recognition == TRecognition::Broadcast;
      Push(std::move(kind));
    }
    for (std::string_view cls : classes) {
      if (cls == "???" || classes_.contains(cls)) continue;
      classes_.emplace(cls, static_cast<int>(kinds_.size()));
      Push(OfClass(cls));
    }
  }
  TKinds(const TKinds&) = delete;
  TKinds& operator=(const TKinds&) = delete;

  std::size_t Size() const { return kinds_.size(); }
  const TKind& operator[](std::size_t i) const { return kinds_[i]; }
  // The kind of a rule's class; -1 for one the rule set does not hold.
  int Find(std::string_view cls) const {
    const auto found = classes_.find(cls);
    return found == classes_.end() ? -1 : found->second;
  }

  static TKind OfClass(std::string_view cls) {
    TKind kind;
    kind.Label = "class ";
    AppendDecoded(cls, kind.Label);
    kind.Colour = ColourOfBranch(LineKindOf(cls));
    // Blows and misses that the accounting counts, misses of spells, and the class meant for
    // the rest of a fight ("*Combat Engaged*").
    kind.Combat = DamageKindOf(cls) != TDamageKind::None || LineKindOf(cls) == TLineKind::Miss ||
                  cls == "combat";
    return kind;
  }
  // Names a kind for the place it takes.
  static void Name(TKind& kind, std::size_t place) { kind.SetName(KindClassName(place)); }

 private:
  void Push(TKind kind) {
    Name(kind, kinds_.size());
    kinds_.push_back(std::move(kind));
  }

  std::vector<TKind> kinds_;
  std::unordered_map<std::string_view, int> classes_;
};

// The opening of a list item and its anchor, "<li id=L123", for line after line: the digits are
// counted up as the lines come rather than worked out anew for each, and those of the next line
// are made as soon as the last's have been taken (Advance), so that they are long in memory when
// they are copied.
class TLineDigits {
 public:
  // With the anchor's digits of line n.
  std::string_view Of(std::uint64_t n) {
    if (n != number_ || number_ == 0) {
      char digits[24];
      const auto size =
          static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
      from_ = kEnd - size;
      std::memcpy(text_ + from_, digits, size);
      Prefix();
      number_ = n;
    }
    return std::string_view(text_ + from_ - kPrefix.size(), kEnd - from_ + kPrefix.size());
  }
  // Once the last number asked for is taken: the next one.
  void Advance() {
    std::size_t i = kEnd;
    while (i > from_ && text_[i - 1] == '9') text_[--i] = '0';
    if (i == from_) {
      text_[--from_] = '1';
      Prefix();
    } else {
      ++text_[i - 1];
    }
    ++number_;
  }

 private:
  static constexpr std::string_view kPrefix = "<li id=L";
  static constexpr std::size_t kEnd = 32;
  void Prefix() { std::memcpy(text_ + from_ - kPrefix.size(), kPrefix.data(), kPrefix.size()); }

  std::uint64_t number_ = 0;  // of the digits; 0 for none
  char text_[kEnd] = {};
  std::size_t from_ = kEnd;
};

// What of the page's log carries from one line to the next, packed into one value.
struct TLogState {
  bool Started = false;  // whether a line has been written
  bool ListOpen = false;
  bool TableOpen = false, CloseTable = false;
  int Top = kSilver;             // the colour in force
  std::uint32_t TableWidth = 0;  // columns of the table's first row; 0 while it has none

  std::uint64_t Packed() const {
    return std::uint64_t{Started} | std::uint64_t{ListOpen} << 1 | std::uint64_t{TableOpen} << 2 |
           std::uint64_t{CloseTable} << 3 | static_cast<std::uint64_t>(Top) << 4 |
           std::uint64_t{TableWidth} << 8;
  }
  static TLogState Unpacked(std::uint64_t bits) {
    TLogState s;
    s.Started = (bits & 1) != 0;
    s.ListOpen = (bits & 2) != 0;
    s.TableOpen = (bits & 4) != 0;
    s.CloseTable = (bits & 8) != 0;
    s.Top = static_cast<int>((bits >> 4) & 0xF);
    s.TableWidth = static_cast<std::uint32_t>(bits >> 8);
    return s;
  }
};

// The log's lines, written one after the other into a buffer: by the page itself, and ahead of it
// by a renderer on each thread that helps, from a state given. What a line writes is a function
// of the line and the state before it; so is the state after it. The kinds and colours the lines
// use are kept account of, each with the last line that used it.
class TPageLines {
 public:
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;

  // What becomes of a line of a class the kinds do not hold (of a writer driven without its rule
  // set): a kind of its own is added (by the page alone); it is written as of the default kind
  // (by a page whose head's room is fixed); or it is refused (by a renderer that helps).
  enum class TUnknown { Add, Default, Refuse };

  TPageLines(const TKinds& kinds, TBuffer& out, TUnknown unknown)
      : kinds_(kinds), out_(out), unknown_(unknown), lastUse_(kColours + kinds.Size(), kNever) {}
  void SetUnknown(TUnknown unknown) { unknown_ = unknown; }

  // False for a line refused; then nothing of it is written.
  bool Line(const TOutLine& line, const TLineInfo& info);
  TLogState& State() { return state_; }
  const TLogState& State() const { return state_; }

  // Starts counting the lines, and what they use, anew.
  void Restart() {
    for (std::uint32_t item : touched_) lastUse_[item] = kNever;
    touched_.clear();
    line_ = 0;
  }
  // Each thing used since Restart, with the last line that used it.
  void Uses(std::vector<TLineRenderer::TUse>& uses) const {
    uses.clear();
    for (std::uint32_t item : touched_) uses.push_back({item, lastUse_[item]});
  }
  // Takes an item used by lines written elsewhere.
  void Use(std::uint32_t item) {
    if (item >= lastUse_.size()) lastUse_.resize(item + 1, kNever);
    if (lastUse_[item] == kNever) touched_.push_back(item);
    lastUse_[item] = line_;
  }
  bool Used(std::uint32_t item) const { return item < lastUse_.size() && lastUse_[item] != kNever; }
  static std::uint32_t ColourItem(int colour) { return static_cast<std::uint32_t>(colour); }
  static std::uint32_t KindItem(int kind) { return static_cast<std::uint32_t>(kColours + kind); }

  // Every kind, the added ones after those of the rule set.
  std::size_t Kinds() const { return kinds_.Size() + added_.size(); }
  const TKind& Kind(std::size_t i) const {
    return i < kinds_.Size() ? kinds_[i] : added_[i - kinds_.Size()];
  }

  void CloseList() {
    if (!state_.ListOpen) return;
    out_ += "</ol>";
    state_.ListOpen = false;
  }
  void CloseTable() {
    state_.CloseTable = false;
    if (!state_.TableOpen) return;
    out_ += "</table>";
    state_.TableOpen = false;
    state_.TableWidth = 0;
  }

 private:
  int KindOf(const TLineInfo& info);
  // The colour of the first text of a line, and of a row.
  int LineColour(std::span<const TOutLine::TToken> tokens, std::size_t from) const;
  static int RowColour(std::span<const TOutLine::TToken> tokens, std::size_t from);
  // The element's opening tag: tag is its start ("<li").
  void OpenElement(std::string_view tag, const TLineInfo& info, int kind, int colour);
  // Text of the colour, inside an element of the element colour.
  void Colour(int colour) {
    if (colour == span_) return;
    if (span_ != element_) out_ += "</span>";
    if (colour != element_) {
      out_ += "<span class=";
      out_ += kColourClass[colour];
      out_ += '>';
      Use(ColourItem(colour));
    }
    span_ = colour;
  }
  void EndSpan() {
    if (span_ != element_) out_ += "</span>";
    span_ = element_;
  }
  // What the pieces of a line need to know of it: of a line of plain bytes alone (the most
  // common), the pieces are its own bytes as they are.
  struct TText {
    TText(const TLineInfo& info, std::string_view work)
        : Raw(info.Raw), Plain(info.Plain), Utf8(Plain || IsUtf8(Raw)), Cursor(Raw, work, Utf8) {}
    std::string_view Raw;
    bool Plain, Utf8;
    TRawCursor Cursor;
  };
  void Piece(const TOutLine::TToken& token, TText& text, int colour) {
    if (text.Plain) {
      const std::size_t size = text.Raw.size();
      const std::size_t from = std::min<std::size_t>(token.From, size);
      const std::size_t to = std::min<std::size_t>(token.To, size);
      if (from >= to) return;
      Colour(colour);
      out_.append(text.Raw.data() + from, to - from);
      return;
    }
    const std::size_t from = text.Cursor.RawAt(token.From), to = text.Cursor.RawAt(token.To);
    if (from >= to) return;
    Colour(colour);
    AppendPageTextTo(text.Raw.substr(from, to - from), text.Utf8, out_);
  }
  void PlainLine(const TOutLine& line, const TLineInfo& info, int kind, std::size_t from);
  void RowLine(const TOutLine& line, const TLineInfo& info, int kind, std::size_t from);
  void StartCell(int span);

  const TKinds& kinds_;
  TBuffer& out_;
  TUnknown unknown_;
  std::vector<TKind> added_;  // classes the kinds do not hold, in the order they came
  std::unordered_map<std::string, int> addedIndex_;
  // The kinds of the classes met last, by where the rule set holds their text, so that a line's
  // kind is found without comparing texts.
  static constexpr int kClassSlotBits = 6;
  struct TClassSlot {
    const char* Class = nullptr;
    int Kind = -1;
  };
  std::array<TClassSlot, std::size_t{1} << kClassSlotBits> classSlots_{};
  TClassSlot& SlotOf(const char* text) {
    const auto key = reinterpret_cast<std::uintptr_t>(text);
    return classSlots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kClassSlotBits)];
  }

  TLogState state_;
  std::vector<std::uint32_t> lastUse_;  // by item: colours, then kinds
  std::vector<std::uint32_t> touched_;  // the items used since Restart
  std::uint32_t line_ = 0;              // lines since Restart

  TLineDigits digits_;
  std::vector<std::uint8_t> cellStack_;
  int element_ = kSilver, span_ = kSilver;
  int column_ = 0;
  bool cellOpen_ = false;
};

int TPageLines::KindOf(const TLineInfo& info) {
  if (info.Recognition != TRecognition::None || !info.Matched || info.Class == "???") {
    return static_cast<int>(info.Recognition);
  }
  TClassSlot& slot = SlotOf(info.Class.data());
  if (slot.Class == info.Class.data() && slot.Kind >= 0) return slot.Kind;
  int kind = kinds_.Find(info.Class);
  if (kind < 0) {
    if (unknown_ == TUnknown::Refuse) return -1;
    if (unknown_ == TUnknown::Default) return static_cast<int>(TRecognition::None);
    const std::string key(info.Class);
    auto [at, added] =
        addedIndex_.try_emplace(key, static_cast<int>(kinds_.Size() + added_.size()));
    if (added) {
      added_.push_back(TKinds::OfClass(info.Class));
      TKinds::Name(added_.back(), static_cast<std::size_t>(at->second));
    }
    kind = at->second;
  }
  slot.Class = info.Class.data();
  slot.Kind = kind;
  return kind;
}

int TPageLines::LineColour(std::span<const TOutLine::TToken> tokens, std::size_t from) const {
  TLineColours colours(state_.Top);
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return colours.Top();
    } else if (t.From != 0) {
      continue;
    } else if (IsColour(t.Mark)) {
      colours.Push(static_cast<int>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      colours.End();
    }
  }
  return colours.Top();
}

int TPageLines::RowColour(std::span<const TOutLine::TToken> tokens, std::size_t from) {
  int colour = kSilver;
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return colour;
    } else if (t.From == 0 && IsColour(t.Mark)) {
      colour = static_cast<int>(ColourIndex(t.Mark));
    } else if (t.From == 0 && IsCell(t.Mark)) {
      colour = kSilver;
    }
  }
  return colour;
}

void TPageLines::OpenElement(std::string_view tag, const TLineInfo& info, int kindIndex,
                             int colour) {
  TBuffer& b = out_;
  const TKind& kind = Kind(static_cast<std::size_t>(kindIndex));
  Use(KindItem(kindIndex));
  element_ = span_ = colour;
  // Each piece copied from where it was made long before, so that nothing is read right after it
  // was written (which costs more than the copy).
  if (info.Number != 0 && tag == "<li") {
    b.append(digits_.Of(info.Number));
    digits_.Advance();
  } else {
    b.append(tag);
    if (info.Number != 0) {
      b.append(" id=L");
      const std::string_view anchor = digits_.Of(info.Number);
      b.append(anchor.substr(anchor.find('L') + 1));
      digits_.Advance();
    }
  }
  if (colour == kind.Colour) {
    b.append(kind.Open);
  } else {
    b.append(" class=\"").append(kind.Name);
    const char rest[] = {' ', kColourClass[colour], '"', '>'};
    b.append(rest, sizeof rest);
    Use(ColourItem(colour));
  }
}

bool TPageLines::Line(const TOutLine& line, const TLineInfo& info) {
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  std::size_t k = 0;
  // A table the colourizer ends before this line.
  for (; k < tokens.size() && tokens[k].Mark == TMark::EndTable; ++k) {
    if (tokens[k].From == 0) state_.CloseTable = true;
  }
  if (k == tokens.size() && info.Number == 0) {
    state_.CloseTable = true;
    ++line_;
    return true;
  }
  const int kind = KindOf(info);
  if (kind < 0) return false;
  // The newline that ends the line before goes into its element, before anything is closed.
  if (state_.Started) out_ += '\n';
  state_.Started = true;
  if (state_.CloseTable) CloseTable();
  bool row = false;
  for (std::size_t i = k; i < tokens.size() && !row; ++i) {
    const TMark m = tokens[i].Mark;
    row = IsCell(m) || m == TMark::PartyTable || m == TMark::StatsTable;
  }
  if (row) {
    RowLine(line, info, kind, k);
  } else {
    PlainLine(line, info, kind, k);
  }
  ++line_;
  return true;
}

void TPageLines::PlainLine(const TOutLine& line, const TLineInfo& info, int kind,
                           std::size_t from) {
  CloseTable();
  TBuffer& b = out_;
  if (!state_.ListOpen) {
    b += "<ol>";
    state_.ListOpen = true;
  }
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  // The most common line: one colour, then all of the line, unescaped, then the break (none in
  // the terminal font).
  const std::size_t n = tokens.size() - from;
  if ((n == 2 || (n == 3 && tokens[from + 2].Mark == TMark::Break)) &&
      IsColour(tokens[from].Mark) && tokens[from].From == 0 &&
      tokens[from + 1].Mark == TMark::Text && tokens[from + 1].From == 0 &&
      tokens[from + 1].To == info.Raw.size() && line.Work().size() == info.Raw.size()) {
    const int colour = static_cast<int>(ColourIndex(tokens[from].Mark));
    OpenElement("<li", info, kind, colour);
    state_.Top = colour;
    if (info.Plain) {
      b.append(info.Raw);
    } else {
      AppendPageTextTo(info.Raw, IsUtf8(info.Raw), b);
    }
    return;
  }
  OpenElement("<li", info, kind, LineColour(tokens, from));
  TText text(info, line.Work());
  TLineColours colours(state_.Top);
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      Piece(t, text, colours.Top());
    } else if (t.From != 0) {
      continue;  // the rest of a mark an insertion cut: the mark took effect at its start
    } else if (IsColour(t.Mark)) {
      colours.Push(static_cast<int>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      colours.End();
    }
  }
  state_.Top = colours.Top();
  EndSpan();
}

void TPageLines::StartCell(int span) {
  if (cellOpen_ && state_.TableWidth > 0 && column_ >= static_cast<int>(state_.TableWidth)) {
    cellStack_.clear();
    return;  // no column left: the rest stays in the last cell
  }
  const int width = static_cast<int>(state_.TableWidth);
  if (width > 0 && column_ + span > width) span = width - column_;
  EndSpan();
  TBuffer& b = out_;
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

void TPageLines::RowLine(const TOutLine& line, const TLineInfo& info, int kind, std::size_t from) {
  CloseList();
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  // A table opened before the first cell starts a new one.
  for (std::size_t k = from; k < tokens.size() && !IsCell(tokens[k].Mark); ++k) {
    const TMark m = tokens[k].Mark;
    if ((m == TMark::PartyTable || m == TMark::StatsTable) && tokens[k].From == 0) CloseTable();
  }
  TBuffer& b = out_;
  if (!state_.TableOpen) {
    b += "<table>";
    state_.TableOpen = true;
    state_.TableWidth = 0;
  }
  OpenElement("<tr", info, kind, RowColour(tokens, from));
  column_ = 0;
  cellOpen_ = false;
  cellStack_.clear();
  bool close = false;
  TText text(info, line.Work());
  auto colour = [this] { return cellStack_.empty() ? kSilver : cellStack_.back(); };
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (!cellOpen_ && t.To > t.From) StartCell(1);
      Piece(t, text, colour());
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
  if (state_.TableWidth == 0) {
    state_.TableWidth = static_cast<std::uint32_t>(column_);
  } else if (column_ < static_cast<int>(state_.TableWidth)) {
    const int rest = static_cast<int>(state_.TableWidth) - column_;
    b += "<td";
    if (rest > 1) {
      b += " colspan=";
      AppendNumber(static_cast<std::uint64_t>(rest), b);
    }
    b += '>';
  }
  // Closed with the next line, once this one's newline is in its last cell.
  if (close) state_.CloseTable = true;
}

// The page itself, written line by line into its body and, at the end, with its head.
class TPageRender {
 public:
  TPageRender(const TWriterOptions& options, TTextOutput& out)
      : out_(out),
        mono_(options.TerminalFont),
        palette_(options.Palette),
        charts_(options.Charts),
        title_(options.Title),
        body_(options.Files ? *options.Files : TFileSystem::Real(), options.TempFolder,
              options.Thread),
        kinds_(options.Classes),
        lines_(kinds_, body_.Text(), TPageLines::TUnknown::Add),
        room_(HeadRoom(options.CaptureSize)) {
    // No kind may be added that the room has no place for.
    if (room_ > 0) lines_.SetUnknown(TPageLines::TUnknown::Default);
  }

  void Line(const TOutLine& line, const TLineInfo& info) {
    lines_.Line(line, info);
    body_.Check();
  }
  const TKinds& Kinds() const { return kinds_; }
  std::uint64_t State() const { return lines_.State().Packed(); }
  void TakeRendered(const TRenderedLines& lines) {
    body_.Text().append(lines.Output.substr(lines.From == 0 ? 0 : lines.Ends[lines.From - 1]));
    lines_.State() = TLogState::Unpacked(lines.State);
    for (const TLineRenderer::TUse& use : lines.Uses) {
      if (use.LastLine >= lines.From) lines_.Use(use.Item);
    }
    body_.Check();
  }
  void Head();
  void Session(const TSessionView& view);
  void Summary(const TSummaryTable& table);
  void End();

 private:
  // A page of a large capture keeps room for its head at the start of the document, as long as
  // the longest head it could have, and writes its body straight after it: no copy of the body
  // at the end. The room is given only when the head's longest is short beside the page.
  static constexpr std::uint64_t kRoomFrom = std::uint64_t{8} << 20;
  static constexpr std::size_t kRoomKinds = 2000, kMostRoom = std::size_t{1} << 20;
  std::size_t HeadRoom(std::uint64_t captureSize) const;
  // The head, in the room given (0: as long as it is); all: of a page that uses every kind, every
  // colour and every section.
  std::string HeadText(bool all, std::size_t room) const;
  TSections AllSections() const {
    return TSections{true, true, true, SeriesColours(palette_).size(), true, true};
  }
  void CloseLog() {
    if (logClosed_) return;
    lines_.CloseList();
    lines_.CloseTable();
    body_.Text() += "</div>\n";
    logClosed_ = true;
  }
  bool ColourUsed(std::size_t c) const {
    return lines_.Used(TPageLines::ColourItem(static_cast<int>(c)));
  }
  bool KindUsed(std::size_t k) const {
    return lines_.Used(TPageLines::KindItem(static_cast<int>(k)));
  }
  std::string Stylesheet(bool all) const;

  TTextOutput& out_;
  bool mono_;
  TPalette palette_;
  bool charts_;
  std::string title_;
  TBody body_;
  const TKinds kinds_;
  TPageLines lines_;
  const std::size_t room_;  // for the head at the start of the document; 0 for none
  bool straight_ = false;   // the body written straight to the document, after the room
  bool logClosed_ = false;
  bool summary_ = false;
  TSections sections_;  // of the session's figures
};

// Renders the log's lines ahead, on a thread that helps, into a buffer of its own.
class TPageRenderer : public TLineRenderer {
 public:
  explicit TPageRenderer(const TKinds& kinds) : lines_(kinds, out_, TPageLines::TUnknown::Refuse) {}

  std::uint64_t Guess() const override {
    // Most lines follow a line of a list, in the colour of the default kind.
    TLogState usual;
    usual.Started = usual.ListOpen = true;
    return usual.Packed();
  }
  void Start(std::uint64_t state) override {
    out_.clear();
    lines_.Restart();
    lines_.State() = TLogState::Unpacked(state);
  }
  bool Line(const TOutLine& line, const TLineInfo& info) override {
    return lines_.Line(line, info);
  }
  std::uint64_t State() const override { return lines_.State().Packed(); }
  std::string_view Output() const override { return out_; }
  void Uses(std::vector<TUse>& uses) const override { lines_.Uses(uses); }

 private:
  TBuffer out_;
  TPageLines lines_;
};

void TPageRender::Session(const TSessionView& view) {
  CloseLog();
  std::string sections;
  sections_ = AppendSessionSections(view, charts_, SeriesColours(palette_).size(), sections);
  body_.Text().append(sections);
  body_.Check();
}

void TPageRender::Summary(const TSummaryTable& table) {
  CloseLog();
  summary_ = true;
  TBuffer& b = body_.Text();
  b += "<div class=wide tabindex=0>\n<table class=sum>\n<caption>Damage summary</caption>\n";
  b += "<thead><tr><th scope=col>Character<th scope=col>Swings<th scope=col>Hit % of swings"
       "<th scope=col>Crit % of swings<th scope=col>Miss % of swings<th scope=col>Hit damage"
       "<th scope=col>Hit average<th scope=col>Crit damage<th scope=col>Crit average"
       "<th scope=col>Spell damage<th scope=col>Spell average<th scope=col>Attacks taken"
       "<th scope=col>AC % of attacks taken<th scope=col>Dodge % of attacks taken"
       "<th scope=col>Damage taken<th scope=col>Total damage\n<tbody>\n";
  for (const TSummaryRow& row : table.Rows) {
    b += "<tr><th scope=row>";
    AppendPageTextTo(row.Name, IsUtf8(row.Name), b);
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

std::string TPageRender::Stylesheet(bool all) const {
  std::string s;
  const TSections sections = all ? AllSections() : sections_;
  auto rgb = [this](int colour, bool light) {
    return Hex(ColourOf(ColourMark(static_cast<std::size_t>(colour)), palette_, light));
  };
  const bool themes = palette_ == TPalette::Readable;
  // The kinds the log holds, in the order of their places.
  std::vector<std::reference_wrapper<const TKind>> used;
  for (std::size_t k = 0; k < lines_.Kinds(); ++k) {
    if (all || KindUsed(k)) used.push_back(lines_.Kind(k));
  }
  s += "/* tavrix2html ";
  s += kVersion;
  s += ". Colours: ";
  bool first = true;
  for (std::size_t c = 0; c < kColours; ++c) {
    if (!all && !ColourUsed(c)) continue;
    s += first ? "" : ", ";
    s += kColourClass[c];
    s += ' ';
    s += kColourName[c];
    first = false;
  }
  s += first ? "none" : "";
  s += ". Kinds of message:";
  for (const TKind& kind : used) {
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
    for (const TKind& kind : used) {
      if (kind.Colour == kSilver) continue;
      s += '.';
      s += kind.Name;
      s += "{color:";
      s += rgb(kind.Colour, light);
      s += "}\n";
    }
    for (std::size_t c = 0; c < kColours; ++c) {
      if (!all && !ColourUsed(c)) continue;
      s += '.';
      s += kColourClass[c];
      s += "{color:";
      s += rgb(static_cast<int>(c), light);
      s += "}\n";
    }
    AppendSectionColours(sections, palette_, light, s);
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
  if (all || summary_ || sections.Fights || sections.HitPoints) {
    s += ".wide{overflow-x:auto}\n"
         ".sum{border-collapse:collapse;margin:.5rem 0;overflow-wrap:normal}\n"
         ".sum caption{text-align:left;font-weight:bold;padding:.25rem 0}\n"
         ".sum th,.sum td{border:1px solid #808080;padding:.15rem .5rem}\n"
         ".sum td{text-align:right}\n"
         ".sum tbody th,.sum tfoot th{text-align:left}\n";
  }
  AppendSectionLayout(sections, s);
  // The filters: check boxes before the log, and lines hidden by their kind.
  s += "#fc:checked~.log table";
  std::string combat = "#fc:checked~.log li";
  for (const TKind& kind : used) {
    if (!kind.Combat) continue;
    combat += ":not(.";
    combat += kind.Name;
    combat += ')';
  }
  s += ',';
  s += combat;
  for (const TKind& kind : used) {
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

std::string TPageRender::HeadText(bool all, std::size_t room) const {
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
  head += Stylesheet(all);
  const std::size_t pad = head.size();
  head += "</style>\n</head>\n<body>\n<header><h1>";
  head += title;
  head += "</h1>";
  AppendSectionLinks(all ? AllSections() : sections_, head);
  head +=
      "</header>\n<main>\n"
      "<input type=checkbox id=fc><label for=fc>combat only</label>"
      "<input type=checkbox id=fh><label for=fh>hide chat</label>\n<div class=log";
  head += mono_ ? " tabindex=0>" : ">";
  // The rest of the room, as blanks at the end of the stylesheet.
  if (head.size() < room) head.insert(pad, room - head.size(), ' ');
  return head;
}

std::size_t TPageRender::HeadRoom(std::uint64_t captureSize) const {
  if (captureSize < kRoomFrom || kinds_.Size() > kRoomKinds) return 0;
  // The head of a page that uses everything it may: no head of this page can be longer.
  const std::size_t most = HeadText(true, 0).size();
  return most <= kMostRoom ? most : 0;
}

void TPageRender::Head() {
  if (room_ == 0 || !out_.IsRegular()) return;
  // The head's room first, the body straight after it; the head goes into its room at the end.
  out_.WriteText(std::string(room_, ' '));
  body_.Straight(out_);
  straight_ = true;
}

void TPageRender::End() {
  CloseLog();
  const std::string head = HeadText(false, room_);
  if (!straight_) out_.WriteText(head);
  body_.WriteTo(out_);
  out_.WriteText("</main>\n</body>\n</html>\n");
  if (straight_) out_.WriteAt(0, head);
}

class TPageWriter : public TMarkupWriter {
 public:
  TPageWriter(const TWriterOptions& options, TTextOutput& out)
      : texts_('<', '>', options.FontSize, !options.TerminalFont), render_(options, out) {}

  const TMarkTexts& Texts() const override { return texts_; }
  TEscaping Escaping() const override { return TEscaping::Html; }
  bool ReadsMarks() const override { return true; }
  bool ReadsPlain() const override { return true; }
  TLineDetail LineDetail() const override { return TLineDetail::Kind; }

  void Head() override { render_.Head(); }
  void Line(const TOutLine& line, const TLineInfo& info) override { render_.Line(line, info); }
  bool RendersAhead() const override { return true; }
  std::unique_ptr<TLineRenderer> Renderer() const override {
    return std::make_unique<TPageRenderer>(render_.Kinds());
  }
  std::uint64_t RenderState() const override { return render_.State(); }
  void TakeRendered(const TRenderedLines& lines) override { render_.TakeRendered(lines); }
  bool ShowsSession() const override { return true; }
  void Session(const TSessionView& view) override { render_.Session(view); }
  void Summary(const TSummaryTable& table) override { render_.Summary(table); }
  void End() override { render_.End(); }

 private:
  TMarkTexts texts_;
  TPageRender render_;
};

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
    while (r_ < raw_.size() && (static_cast<unsigned char>(raw_[r_]) & 0xC0) == 0x80) {
      ++r_;
      ++w_;  // no escape changes the byte: it takes one in the working line too
    }
  }
  return r_;
}

void AppendPageText(std::string_view raw, bool utf8, std::string& out) {
  AppendPageTextTo(raw, utf8, out);
}

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TPageWriter>(options, out);
}

}  // namespace tavrix
