// The prompts of the session report: a prompt line's hit points and mana, and the bounded outline
// of a capture's prompts that a form's chart draws.
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/report.h"
#include "stats/reportread.h"

namespace tavrix {

using namespace reportread;

namespace {

constexpr std::string_view kPrompt = "[HP=";

// Of two prompts, the one of lower (higher) hit points; the earlier of equal ones.
const TPromptPoint& Lower(const TPromptPoint& a, const TPromptPoint& b) {
  return b.Hp < a.Hp ? b : a;
}
const TPromptPoint& Higher(const TPromptPoint& a, const TPromptPoint& b) {
  return b.Hp > a.Hp ? b : a;
}

// Of two prompts' mana, the one of lower (higher) mana; the earlier of equal ones, and the one
// with mana of one with and one without.
std::optional<TPromptPoint> LowerMana(const std::optional<TPromptPoint>& a, const TPromptPoint& b) {
  if (!b.Ma || (a && *b.Ma >= *a->Ma)) return a;
  return b;
}
std::optional<TPromptPoint> HigherMana(const std::optional<TPromptPoint>& a,
                                       const TPromptPoint& b) {
  if (!b.Ma || (a && *b.Ma <= *a->Ma)) return a;
  return b;
}

}  // namespace

std::optional<TPromptPoint> ReadPrompt(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (line.size() < kPrompt.size() || std::memcmp(p, kPrompt.data(), kPrompt.size()) != 0) {
    return std::nullopt;
  }
  p += kPrompt.size();
  // A number that fits 64 bits: one that does not is no figure of a prompt. Up to 18 digits
  // always fit.
  const auto number = [&p, end](std::int64_t& value) {
    const char* const first = p;
    std::uint64_t n = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - first < 18) {
      n = n * 10 + static_cast<unsigned char>(*p++ - '0');
    }
    value = static_cast<std::int64_t>(n);
    if (p == first) return false;
    if (p == end || !Digit(*p)) return true;
    std::string_view rest(first, static_cast<std::size_t>(end - first));
    const std::optional<std::int64_t> whole = TakeNumber(rest);
    p = rest.data();
    if (!whole) return false;
    value = *whole;
    return true;
  };
  TPromptPoint point;
  // Below 0 while the character is dying.
  const bool below = p < end && *p == '-';
  if (below) ++p;
  if (!number(point.Hp)) return std::nullopt;
  if (below) point.Hp = -point.Hp;
  // Further figures of the prompt: mana, and whatever else a class shows ("/KAI=28").
  while (p < end && *p == '/') {
    const char* const name = ++p;
    while (p < end && Letter(*p)) ++p;
    if (p == name || p == end || *p != '=') return std::nullopt;
    const bool mana = p - name == 2 && name[0] == 'M' && name[1] == 'A';
    ++p;
    std::int64_t value;
    if (!number(value)) return std::nullopt;
    if (mana) point.Ma = value;
  }
  while (p < end && *p == ' ') ++p;
  if (p < end && *p == '(') {
    const char* const word = ++p;
    while (p < end && Letter(*p)) ++p;
    if (p == word || p == end || *p != ')') return std::nullopt;
    ++p;
    while (p < end && *p == ' ') ++p;
  }
  if (p == end || *p != ']') return std::nullopt;
  return point;
}

void TPromptOutline::Add(const TPromptPoint& point) {
  const std::uint64_t line = point.Line == 0 ? 0 : point.Line - 1;
  while (line / width_ >= TSessionView::kPromptStretches) Coarsen();
  const std::uint64_t index = line / width_;
  if (!stretches_.empty() && stretches_.back().Index == index) {
    TStretch& last = stretches_.back();
    last.Low = Lower(last.Low, point);
    last.High = Higher(last.High, point);
    last.LowMana = LowerMana(last.LowMana, point);
    last.HighMana = HigherMana(last.HighMana, point);
    return;
  }
  stretches_.push_back(TStretch{index, point, point, LowerMana(std::nullopt, point),
                                HigherMana(std::nullopt, point)});
}

void TPromptOutline::Coarsen() {
  width_ *= 2;
  std::size_t kept = 0;
  for (const TStretch& s : stretches_) {
    const std::uint64_t index = s.Index / 2;
    if (kept > 0 && stretches_[kept - 1].Index == index) {
      TStretch& into = stretches_[kept - 1];
      into.Low = Lower(into.Low, s.Low);
      into.High = Higher(into.High, s.High);
      if (s.LowMana) into.LowMana = LowerMana(into.LowMana, *s.LowMana);
      if (s.HighMana) into.HighMana = HigherMana(into.HighMana, *s.HighMana);
    } else {
      stretches_[kept++] = TStretch{index, s.Low, s.High, s.LowMana, s.HighMana};
    }
  }
  stretches_.resize(kept);
}

std::vector<TPromptPoint> TPromptOutline::Points() const {
  std::vector<TPromptPoint> points;
  points.reserve(4 * stretches_.size());
  for (const TStretch& s : stretches_) {
    const std::size_t from = points.size();
    for (const std::optional<TPromptPoint>& p :
         {std::optional<TPromptPoint>(s.Low), std::optional<TPromptPoint>(s.High), s.LowMana,
          s.HighMana}) {
      if (p) points.push_back(*p);
    }
    // In line order, each prompt once.
    std::sort(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
              [](const TPromptPoint& a, const TPromptPoint& b) { return a.Line < b.Line; });
    points.erase(
        std::unique(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
                    [](const TPromptPoint& a, const TPromptPoint& b) { return a.Line == b.Line; }),
        points.end());
  }
  return points;
}

}  // namespace tavrix
