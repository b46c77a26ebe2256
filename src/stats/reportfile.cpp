// The session report as a JSON file: one object, as the report schema describes it.
#include "stats/reportfile.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/reportfields.h"
#include "stats/summary.h"
#include "text/decode.h"
#include "text/json.h"
#include "text/version.h"

namespace tavrix {

using namespace reportfile;

namespace {

// Game text as a JSON string.
void AppendString(std::string& out, std::string_view bytes) {
  // Printable ASCII, as most names are, decodes to itself.
  if (IsPrintableAscii(bytes)) {
    AppendJsonString(out, bytes);
    return;
  }
  std::string text;
  AppendDecoded(bytes, text);
  AppendJsonString(out, text);
}

// Builds the text in Out and keeps the nesting in levels_, which decides commas, line breaks and
// indents. A value follows one call of Key or Element, and each Open needs its Close with the
// matching bracket, which is not checked. As the state is not read back from the text, Out may be
// emptied between elements and writing goes on correctly.
class TJson {
 public:
  std::string Out;

  // "name": with the separator of the member before it.
  void Key(std::string_view name) {
    // Needs an open level, as Separate looks at the last one. The name goes out without escaping,
    // so it must be plain text such as the fixed keys used here.
    Separate();
    Out += '"';
    Out += name;
    Out += "\": ";
  }
  void Number(std::string_view name, std::int64_t n) {
    Key(name);
    AppendNumber(Out, n);
  }
  void Number(std::string_view name, std::uint64_t n) {
    Key(name);
    AppendNumber(Out, n);
  }
  void String(std::string_view name, std::string_view text) {
    Key(name);
    AppendString(Out, text);
  }
  void Bool(std::string_view name, bool b) {
    Key(name);
    Out += b ? "true" : "false";
  }
  // An object or array whose members come on lines of their own, or on one line.
  void Open(char bracket, bool oneLine = false) {
    Out += bracket;
    // One-line form is inherited: whatever is opened inside a one-line object stays on that line,
    // whatever the caller asks for.
    levels_.push_back(TLevel{oneLine || OneLine(), true});
  }
  void Close(char bracket) {
    // Copied before the pop, because NewLine must indent by the outer depth: a bracket closed at
    // depth 2 is indented by 2 spaces, not 4. A level still marked First had no members, so it
    // closes at once as "[]" or "{}".
    const TLevel level = levels_.back();
    levels_.pop_back();
    if (!level.First && !level.OneLine) NewLine();
    Out += bracket;
  }
  // An element of an array.
  void Element() { Separate(); }
  // The object just opened has members already (written by hand), and its bracket too.
  void MarkStarted() {
    // Open has just added a second bracket, which is taken off again. With First cleared, the next
    // key begins with a comma and Close puts its bracket on a new line.
    Out.pop_back();
    levels_.back().First = false;
  }
  // What Element writes before each element of the array at hand but its first.
  std::string NextSeparator() const {
    // Must give the same text as Separate, since the two are mixed in one array. At depth 2 it is
    // a comma, a line break and 4 spaces.
    return levels_.back().OneLine ? ", " : ",\n" + std::string(2 * levels_.size(), ' ');
  }

 private:
  struct TLevel {
    bool OneLine;
    bool First;
  };
  bool OneLine() const { return !levels_.empty() && levels_.back().OneLine; }
  void NewLine() {
    Out += '\n';
    Out.append(2 * levels_.size(), ' ');
  }
  // The comma belongs to the member about to come, not to the one just written, so no trailing
  // comma can be left before a closing bracket.
  void Separate() {
    TLevel& level = levels_.back();
    if (!level.First) Out += level.OneLine ? ", " : ",";
    level.First = false;
    if (!level.OneLine) NewLine();
  }
  std::vector<TLevel> levels_;
};

// "name": and "kind": of a party, the name null for none.
void Party(TJson& json, std::string_view name, std::string_view kind, const TParty& party) {
  if (party.Name) {
    json.String(name, *party.Name);
  } else {
    // Written by hand because String would put quotes round it, and a party without a name must
    // differ from one named "null".
    json.Key(name);
    json.Out += "null";
  }
  json.String(kind, KindName(party.Kind));
}

// A list of one-line objects, each written by item.
template <typename T, typename F>
void List(TJson& json, std::string_view name, const std::vector<T>& items, F item) {
  // The item writes members only; the separators between objects and their brackets come from
  // here. An empty list still gives its key with "[]".
  json.Key(name);
  json.Open('[');
  for (const T& x : items) {
    json.Element();
    json.Open('{', true);
    item(x);
    json.Close('}');
  }
  json.Close(']');
}

void Heals(TJson& json, const std::vector<THealFigures>& heals) {
  List(json, "heals", heals, [&json](const THealFigures& h) {
    Party(json, "healer", "healer_kind", h.Healer);
    Party(json, "target", "target_kind", h.Target);
    json.String("spell", h.Spell);
    json.Number("casts", h.Casts);
    json.Number("healing", h.Healing);
  });
}

void Deaths(TJson& json, std::string_view name, const std::vector<TDeathFigures>& deaths) {
  List(json, name, deaths, [&json](const TDeathFigures& d) {
    json.Number("line", d.Line);
    Party(json, "name", "kind", d.Dead);
    Party(json, "killer", "killer_kind", d.Killer);
  });
}

void Shares(TJson& json, std::string_view name, const std::vector<TShareFigures>& shares) {
  List(json, name, shares, [&json](const TShareFigures& s) {
    Party(json, "name", "kind", s.Other);
    json.Number("times", s.Times);
    json.Number("damage", s.Damage);
  });
}

// The player's figures are already in the object when this runs, so its first key continues a
// started object and adds no brackets for it.
void Breakdown(TJson& json, const TPlayerBreakdown& b) {
  List(json, "abilities", b.Abilities, [&json](const TAbilityFigures& a) {
    json.String("name", a.Name);
    json.Number("uses", a.Uses);
    json.Number("hits", a.Hits);
    json.Number("crits", a.Crits);
    json.Number("misses", a.Misses);
    json.Number("damage", a.Damage);
    json.Number("average", AverageOf(a));
    json.Number("best", a.Best);
  });
  Shares(json, "targets", b.Targets);
  Shares(json, "damage_taken_from", b.TakenFrom);
}

// The room of a player's figures in the JSON: each key (", \"name\": ") and the longest number.
constexpr std::size_t kFiguresRoom = [] {
  // For a key, 3 characters stand before the name and 3 after it, hence 6; the longest signed
  // 64-bit number, with its minus sign, has 20. So "hits" takes 4 + 6 + 20 = 30. The combat fields
  // are counted even for a report that leaves them out.
  std::size_t room = 0;
  for (const TField& field : kFields) room += std::char_traits<char>::length(field.Name) + 6 + 20;
  for (const TCombatField& field : kCombatFields) {
    room += std::char_traits<char>::length(field.Name) + 6 + 20;
  }
  return room;
}();

// breakdowns: of the whole capture's players, by their order; null for any other part.
void Players(TJson& json, TNames& names, std::string_view name,
             const std::vector<TPlayerFigures>& players, bool analysed,
             const std::vector<TPlayerBreakdown>* breakdowns = nullptr) {
  // Each player is one line: its members' keys, once made, are copied as they are.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> made;
    for (const TField& field : kFields) made.push_back(", \"" + std::string(field.Name) + "\": ");
    return made;
  }();
  static const std::vector<std::string> combatKeys = [] {
    std::vector<std::string> made;
    for (const TCombatField& field : kCombatFields) {
      made.push_back(", \"" + std::string(field.Name) + "\": ");
    }
    return made;
  }();
  json.Key(name);
  json.Open('[');
  for (std::size_t p = 0; p < players.size(); ++p) {
    const TPlayerFigures& player = players[p];
    json.Element();
    std::string& out = json.Out;
    out += "{\"name\": ";
    // The name comes from TNames already quoted and escaped, so it is appended as it is; String
    // would escape it a second time.
    out += names.Of(player);
    const TSummaryRow derived = SummaryRowOf(player.Counts);
    // The figures are made in one piece, in room for the longest, and appended at once: every
    // fight has a line of them for each of its players.
    char figures[kFiguresRoom];
    char* at = figures;
    // Copies a key and writes its number right behind it, moving at to the end. Nothing here
    // checks the buffer's end: it fits because kFiguresRoom counts the same keys, so a change to
    // how keys are made must be matched there.
    auto put = [&at](const std::string& key, std::int64_t n) {
      std::memcpy(at, key.data(), key.size());
      at = std::to_chars(at + key.size(), at + key.size() + 20, n).ptr;
    };
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
      put(keys[i], kFields[i].Get(player.Counts, derived));
    }
    if (analysed) {
      for (std::size_t i = 0; i < std::size(kCombatFields); ++i) {
        put(combatKeys[i], kCombatFields[i].Get(player.Combat));
      }
    }
    // Only the part up to at was filled, and there is no terminating zero, so both ends are given.
    out.append(figures, at);
    // The opening bracket was written by hand above, without a level in json. A player with a
    // breakdown gets that level now, so that the lists below are indented and separated; the
    // others just need the closing bracket.
    if (breakdowns && p < breakdowns->size()) {
      // The breakdowns on lines of their own, the player's figures on its first.
      json.Open('{', false);
      json.MarkStarted();
      Breakdown(json, (*breakdowns)[p]);
      json.Close('}');
    } else {
      out += '}';
    }
  }
  json.Close(']');
}

}  // namespace

// Writes one object from top to bottom, handing on Out when it is large, between fights and
// between hit point entries. A piece is therefore not valid JSON by itself; the pieces joined in
// order are. Parts not counted or not analysed have their keys left out, while an empty list that
// applies is written as "[]".
void WriteReportJson(const TSessionReport& report, const TReportSink& sink) {
  TJson json;
  TNames names(AppendString);
  json.Open('{');
  json.Number("schema_version", std::int64_t{kReportSchemaVersion});
  json.String("generator", std::string("tavrix2html ") + kVersion);
  json.String("capture", report.Capture);
  json.Bool("damage_counted", report.DamageCounted);
  if (!report.Excerpt.Whole()) {
    // Which part of the capture the figures are of.
    json.Key("excerpt");
    json.Open('{');
    json.String("kind", report.Excerpt.Kind == TExcerpt::TKind::Fights  ? "fights"
                        : report.Excerpt.Kind == TExcerpt::TKind::Lines ? "lines"
                                                                        : "summary_only");
    json.Key("parts");
    json.Open('[');
    for (const TLineRange& part : report.Parts) {
      json.Element();
      json.Open('{', true);
      json.Number("first_line", part.First);
      json.Number("last_line", part.Last);
      json.Close('}');
    }
    json.Close(']');
    json.Close('}');
  }

  json.Key("session");
  json.Open('{');
  json.Number("lines", report.Lines);
  json.Number("fights", std::uint64_t{report.Fights.size()});
  json.Number("experience", report.Experience);
  json.Number("experience_in_fights", report.FightExperience);
  // An absent figure has no key at all, where the CSV form leaves its field empty. The test is for
  // presence, so a known 0 is written.
  if (report.ExperiencePerFight) json.Number("experience_per_fight", *report.ExperiencePerFight);
  if (report.DurationMinutes) json.Number("duration_minutes", *report.DurationMinutes);
  if (report.ExperiencePerHour) json.Number("experience_per_hour", *report.ExperiencePerHour);
  if (report.ObservedSeconds) json.Number("observed_seconds", *report.ObservedSeconds);
  if (report.ObservedExperience) json.Number("experience_observed", *report.ObservedExperience);
  if (report.ObservedExperiencePerHour) {
    json.Number("experience_per_hour_observed", *report.ObservedExperiencePerHour);
  }
  json.Number("kills", report.Kills);
  json.Number("kills_in_fights", report.FightKills);
  json.Number("unread_experience_lines", report.UnreadExperienceLines);
  json.Number("unread_coin_lines", report.UnreadCoinLines);
  json.Key("coins");
  json.Open('[');
  for (const TCoinFigures& coins : report.Coins) {
    json.Element();
    json.Open('{', true);
    json.String("name", coins.Name);
    json.Number("amount", coins.Amount);
    json.Number("pickups", coins.Pickups);
    json.Close('}');
  }
  json.Close(']');
  json.Key("rule_files");
  json.Open('[');
  for (const TRuleFileFigures& file : report.RuleFiles) {
    json.Element();
    json.Open('{', true);
    json.String("name", file.Name);
    json.Bool("found", file.Found);
    json.Number("lines", std::uint64_t{file.Lines});
    json.Close('}');
  }
  json.Close(']');
  // The sums below are made in the same way as those of the CSV session row, and a change to one
  // form needs the same change in the other for the two to agree.
  if (report.Analysed) {
    json.Number("deaths", report.Deaths);
    std::uint64_t named = 0;
    for (const TKillerFigures& k : report.Killers) named += k.KillingBlows;
    json.Number("deaths_with_killer", named);
    std::uint64_t casts = 0;
    std::int64_t healing = 0;
    for (const THealFigures& h : report.Heals) {
      casts += h.Casts;
      healing = CheckedAdd(healing, h.Healing);
    }
    json.Number("heals", casts);
    json.Number("healing", healing);
  }
  json.Close('}');

  if (report.DamageCounted) {
    // The breakdowns match the players of the whole capture by index, so this is the one call that
    // passes them.
    Players(json, names, "players", report.Players, report.Analysed,
            report.Analysed ? &report.Breakdowns : nullptr);
    Players(json, names, "outside_fights", report.OutsideFights, report.Analysed);
  }
  if (report.Analysed) {
    Heals(json, report.Heals);
    List(json, "killers", report.Killers, [&json](const TKillerFigures& k) {
      Party(json, "name", "kind", k.Killer);
      json.Number("killing_blows", k.KillingBlows);
    });
    Deaths(json, "deaths_outside_fights", report.OutsideDeaths);
  }

  json.Key("fights");
  json.Open('[');
  for (const TFight& fight : report.Fights) {
    // Done before Element, so the comma and line break for the next fight open the new piece. The
    // sink must be finished with the text when it returns, as the buffer is reused.
    if (json.Out.size() >= kPiece) {
      sink(json.Out);
      json.Out.clear();
    }
    json.Element();
    json.Open('{');
    json.Number("number", fight.Number);
    json.Number("first_line", fight.FirstLine);
    json.Number("last_line", fight.LastLine);
    json.String("ended_by", EndName(fight.End));
    json.Number("experience", fight.Experience);
    json.Number("kills", fight.Kills);
    // Computed once and used twice: it guards the dereferences of both times and, further down,
    // decides whether the damage per minute is listed.
    const std::optional<std::int64_t> seconds = FightSeconds(fight);
    if (seconds) {
      json.String("started_at", UtcTime(*fight.StartTime));
      json.String("ended_at", UtcTime(*fight.EndTime));
      json.Number("seconds", *seconds);
    }
    if (report.DamageCounted) {
      Players(json, names, "players", fight.Players, report.Analysed);
      if (seconds) {
        List(json, "damage_per_minute", fight.Players, [&](const TPlayerFigures& player) {
          json.Key("name");
          json.Out += names.Of(player);
          json.Number("damage", player.Counts.TotalDamage);
          const std::optional<std::int64_t> rate = PerMinute(fight, player.Counts.TotalDamage);
          json.Key("damage_per_minute");
          // The key stays in place with null when there is no rate, so the objects of this list
          // have the same members.
          if (rate) {
            AppendNumber(json.Out, *rate);
          } else {
            json.Out += "null";
          }
        });
      }
      json.Key("targets");
      json.Open('[');
      for (const TTargetFigures& target : fight.Targets) {
        json.Element();
        json.Open('{', true);
        json.String("name", target.Name);
        json.String("kind", KindName(target.Kind));
        json.Number("damage_taken", target.DamageTaken);
        json.Number("times_struck", target.TimesStruck);
        json.Close('}');
      }
      json.Close(']');
    }
    if (report.Analysed) {
      List(json, "monsters", fight.Monsters, [&json](const TMonsterFigures& m) {
        json.String("name", m.Name);
        json.String("kind", KindName(m.Kind));
        json.Number("damage_taken", m.DamageTaken);
        json.Number("times_struck", m.TimesStruck);
        json.Number("damage_dealt", m.DamageDealt);
        json.Number("deaths", m.Deaths);
      });
      Heals(json, fight.Heals);
      Deaths(json, "deaths", fight.Deaths);
    }
    json.Close('}');
  }
  json.Close(']');

  json.Key("hit_points");
  json.Open('[');
  // With no prompts Element is not called, so the array closes as "[]".
  if (!report.Prompts.empty()) {
    // Each on one line, made in one piece: a long session has hundreds of thousands of them.
    json.Element();
    // Element has written the line break before the first entry and marked the array as started.
    // The entries after it use this string, made once, instead of a call to Element for each.
    const std::string separator = json.NextSeparator();
    // Room for the longest: three numbers of 20 digits and their keys.
    constexpr std::size_t kLongest = 96;
    auto put = [](char* p, std::string_view text) {
      std::memcpy(p, text.data(), text.size());
      return p + text.size();
    };
    std::string& out = json.Out;
    // Kept apart from the text, because out may be empty in the middle of the array after a piece
    // has gone, and a separator is still needed then.
    bool first = true;
    for (const TPromptPoint& prompt : report.Prompts) {
      if (out.size() >= kPiece) {
        sink(out);
        out.clear();
      }
      if (!first) out += separator;
      first = false;
      const std::size_t at = out.size();
      // Grows the text by the most an entry can take, to be written in place. The fixed text is 9
      // + 8 + 8 + 1 = 26 characters and three numbers add up to 60, so 86 fit in 96. The pointers
      // are taken after the resize, as it can move the text.
      out.resize(at + kLongest);
      char* p = out.data() + at;
      char* const last = p + kLongest;
      p = put(p, "{\"line\": ");
      p = std::to_chars(p, last, prompt.Line).ptr;
      p = put(p, ", \"hp\": ");
      p = std::to_chars(p, last, prompt.Hp).ptr;
      if (prompt.Ma) {
        p = put(p, ", \"ma\": ");
        p = std::to_chars(p, last, *prompt.Ma).ptr;
      }
      *p++ = '}';
      // Cuts off the unused room; without this the leftover bytes would stand between the entries.
      out.resize(static_cast<std::size_t>(p - out.data()));
    }
  }
  json.Close(']');
  json.Close('}');
  json.Out += '\n';
  // Runs for any report, so the closing brackets and what remains since the last full piece are
  // handed on here.
  sink(json.Out);
}

// Joins the pieces into one string for callers that want the whole text. Each is copied as it
// arrives, since the view points into a buffer that is cleared afterwards.
std::string ReportJson(const TSessionReport& report) {
  std::string text;
  WriteReportJson(report, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace tavrix
