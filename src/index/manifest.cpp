/*
 * Turns a TManifest into lines of tab-separated fields and back. ManifestText starts a TLineWriter
 * for a line, which escapes its fields through Field; ReadManifest cuts the text at newlines,
 * undoes the escapes with Fields and picks a case by the first field and the count of fields. The
 * reader's state is the session pointer: null outside a session, set by "session" and cleared by
 * "end". One bad line makes the whole text refused, so a field added to a written line needs the
 * new count and index in the reader too.
 */
#include "index/manifest.h"

#include <charconv>

namespace tavrix {

namespace {

// The reader compares the whole line with this, so text that begins in any other way is refused
// before a field is read.
constexpr std::string_view kFirstLine = "tavrix2html index 1";

// A raw tab or newline would read back as the end of a field or line, so both are escaped, and the
// backslash too, to keep the escapes reversible. Byte 1 becomes \x01; bytes from 128 on pass
// unchanged.
void Field(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    // Where char is signed, bytes of UTF-8 past ASCII are negative and would pass the test for
    // below 32; the cast keeps them out of it.
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (b < 32) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
}

// Used as a temporary: the fields are chained with <<, and the destructor ends the line when the
// full statement ends. A named one would hold its newline back until its scope closes.
class TLineWriter {
 public:
  explicit TLineWriter(std::string& out) : out_(out) {}
  TLineWriter& operator<<(std::string_view text) {
    if (!first_) out_ += '\t';
    first_ = false;
    Field(out_, text);
    return *this;
  }
  TLineWriter& operator<<(std::uint64_t n) { return *this << std::string_view(std::to_string(n)); }
  TLineWriter& operator<<(std::int64_t n) { return *this << std::string_view(std::to_string(n)); }
  ~TLineWriter() { out_ += '\n'; }

 private:
  std::string& out_;
  bool first_ = true;
};

std::string Hex(std::uint64_t n) {
  // 64 bits take at most 16 hex digits. to_chars writes no terminator, so the string is built from
  // the end it returns.
  char text[17];
  const auto end = std::to_chars(text, text + 16, n, 16).ptr;
  return std::string(text, end);
}

std::string Optional(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "-"; }

// A line's fields, unescaped; none for a field escaped wrongly.
std::optional<std::vector<std::string>> Fields(std::string_view line) {
  // Begins with one empty field, so even an empty line yields f[0], and a line with n tabs yields
  // n + 1 fields.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
      continue;
    }
    if (c != '\\') {
      fields.back() += c;
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\':
        fields.back() += '\\';
        break;
      case 't':
        fields.back() += '\t';
        break;
      case 'r':
        fields.back() += '\r';
        break;
      case 'n':
        fields.back() += '\n';
        break;
      case 'x': {
        unsigned value = 0;
        // Here i stands on the x, and both digits must lie within the line: in \x01 alone the size
        // is 4 and i is 1, so i + 2 = 3 still fits.
        if (i + 2 >= line.size()) return std::nullopt;
        const auto [end, error] =
            std::from_chars(line.data() + i + 1, line.data() + i + 3, value, 16);
        // from_chars stops quietly at the first character that is no hex digit, so \x1g would give
        // 1; comparing the end demands both digits.
        if (error != std::errc() || end != line.data() + i + 3) return std::nullopt;
        fields.back() += static_cast<char>(value);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return fields;
}

template <typename T>
bool Parse(const std::string& text, T& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must fill the field: "12a" stops early, "" has no digits and a value too large for
  // T gives an error, so all three are refused.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseOptional(const std::string& text, std::optional<std::int64_t>& value) {
  if (text == "-") {
    value.reset();
    return true;
  }
  std::int64_t n = 0;
  if (!Parse(text, n)) return false;
  value = n;
  return true;
}

}  // namespace

std::string ManifestText(const TManifest& manifest) {
  std::string out;
  TLineWriter(out) << kFirstLine;
  TLineWriter(out) << "generation" << manifest.Generation;
  TLineWriter(out) << "options" << Hex(manifest.Options);
  for (const std::string& path : manifest.Written) TLineWriter(out) << "written" << path;
  for (const TSessionRecord& s : manifest.Sessions) {
    TLineWriter(out) << "session" << s.Capture << s.Name;
    TLineWriter(out) << "file" << s.Size << s.Modified << Hex(s.Hash);
    TLineWriter(out) << "state" << (s.Failed ? "failed" : "ok") << s.Message;
    TLineWriter(out) << "page" << (s.Page ? "1" : "0");
    TLineWriter(out) << "date" << s.Date << (s.DateFromBanner ? "banner" : "modified");
    TLineWriter(out) << "figures" << s.Lines << s.Fights << s.Kills << s.Deaths << s.Experience
                     << s.Coins << Optional(s.Minutes) << Optional(s.ExperiencePerHour)
                     << s.TopDamage << s.BestFight << s.BestFightLine << s.TopPlayer;
    for (const auto& p : s.Players) {
      TLineWriter(out) << "player" << p.Damage << p.Fights << p.Deaths << p.Name;
    }
    for (const auto& m : s.Monsters) {
      TLineWriter(out) << "monster" << m.Fights << m.FirstLine << m.Name;
    }
    for (const auto& d : s.DeathLines) TLineWriter(out) << "death" << d.Line << d.Dead << d.Killer;
    for (const auto& l : s.Lows) TLineWriter(out) << "low" << l.Line << l.Hp;
    // Lets the reader tell a finished session from one cut off in the middle.
    TLineWriter(out) << "end";
  }
  return out;
}

std::optional<TManifest> ReadManifest(std::string_view text) {
  TManifest manifest;
  // Points into manifest.Sessions, which may move its elements when it grows. It stays valid
  // because a new session is appended only while this is null.
  TSessionRecord* session = nullptr;
  bool first = true;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline makes find return npos, which min turns into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::optional<std::vector<std::string>> read = Fields(line);
    if (!read) return std::nullopt;
    const std::vector<std::string>& f = *read;
    const std::string& key = f[0];
    const std::size_t n = f.size();
    bool ok = true;
    // The count is tested along with the key, so the indexes used in a branch exist. This key
    // inside a session matches nothing further down and ends in the final refusal.
    if (key == "generation" && n == 2 && !session) {
      ok = Parse(f[1], manifest.Generation);
    } else if (key == "options" && n == 2 && !session) {
      ok = Parse(f[1], manifest.Options, 16);
    } else if (key == "written" && n == 2 && !session) {
      manifest.Written.push_back(f[1]);
    } else if (key == "session" && n == 3 && !session) {
      session = &manifest.Sessions.emplace_back();
      session->Capture = f[1];
      session->Name = f[2];
    } else if (!session) {
      // The branches below write through session, so their lines are refused here when none is
      // open.
      ok = false;
    } else if (key == "file" && n == 4) {
      ok = Parse(f[1], session->Size) && Parse(f[2], session->Modified) &&
           Parse(f[3], session->Hash, 16);
    } else if (key == "state" && n == 3) {
      ok = f[1] == "ok" || f[1] == "failed";
      session->Failed = f[1] == "failed";
      session->Message = f[2];
    } else if (key == "page" && n == 2) {
      ok = f[1] == "0" || f[1] == "1";
      session->Page = f[1] == "1";
    } else if (key == "date" && n == 3) {
      session->Date = f[1];
      session->DateFromBanner = f[2] == "banner";
    } else if (key == "figures" && n == 13) {
      TSessionRecord& s = *session;
      // The key and 12 figures make the 13 fields. && stops at the first bad number, and the
      // half-filled record is dropped with the whole manifest.
      ok = Parse(f[1], s.Lines) && Parse(f[2], s.Fights) && Parse(f[3], s.Kills) &&
           Parse(f[4], s.Deaths) && Parse(f[5], s.Experience) && Parse(f[6], s.Coins) &&
           ParseOptional(f[7], s.Minutes) && ParseOptional(f[8], s.ExperiencePerHour) &&
           Parse(f[9], s.TopDamage) && Parse(f[10], s.BestFight) && Parse(f[11], s.BestFightLine);
      s.TopPlayer = f[12];
    } else if (key == "player" && n == 5) {
      TSessionRecord::TPlayer& p = session->Players.emplace_back();
      ok = Parse(f[1], p.Damage) && Parse(f[2], p.Fights) && Parse(f[3], p.Deaths);
      p.Name = f[4];
    } else if (key == "monster" && n == 4) {
      TSessionRecord::TMonster& m = session->Monsters.emplace_back();
      ok = Parse(f[1], m.Fights) && Parse(f[2], m.FirstLine);
      m.Name = f[3];
    } else if (key == "death" && n == 4) {
      TSessionRecord::TDeath& d = session->DeathLines.emplace_back();
      ok = Parse(f[1], d.Line);
      d.Dead = f[2];
      d.Killer = f[3];
    } else if (key == "low" && n == 3) {
      TSessionRecord::TLow& l = session->Lows.emplace_back();
      ok = Parse(f[1], l.Line) && Parse(f[2], l.Hp);
    } else if (key == "end" && n == 1) {
      session = nullptr;
    } else {
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  // Empty text never clears first, and text that ends before "end" leaves session set; neither is
  // a manifest.
  if (first || session) return std::nullopt;
  return manifest;
}

}  // namespace tavrix
