#include "stats/reportfile.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/summary.h"
#include "text/decode.h"
#include "text/json.h"
#include "text/version.h"

namespace tavrix {

namespace {

// A player's figures, in the order both files give them.
struct TField {
  const char* Name;
  std::int64_t (*Get)(const player_rec&, const TSummaryRow&);
};

constexpr TField kFields[] = {
    {"hits", [](const player_rec& c, const TSummaryRow&) { return c.Hits; }},
    {"hits_glanced", [](const player_rec& c, const TSummaryRow&) { return c.GlancingHits; }},
    {"crits", [](const player_rec& c, const TSummaryRow&) { return c.Crits; }},
    {"misses", [](const player_rec& c, const TSummaryRow&) { return c.Misses; }},
    {"misses_dodged", [](const player_rec& c, const TSummaryRow&) { return c.DodgedMisses; }},
    {"surprise_attacks", [](const player_rec& c, const TSummaryRow&) { return c.Surprises; }},
    {"spell_hits", [](const player_rec& c, const TSummaryRow&) { return c.SpellHits; }},
    {"specials", [](const player_rec& c, const TSummaryRow&) { return c.Specials; }},
    {"hit_damage", [](const player_rec& c, const TSummaryRow&) { return c.HitDamage; }},
    {"crit_damage", [](const player_rec& c, const TSummaryRow&) { return c.CritDamage; }},
    {"surprise_damage", [](const player_rec& c, const TSummaryRow&) { return c.SurpriseDamage; }},
    {"spell_damage", [](const player_rec& c, const TSummaryRow&) { return c.SpellDamage; }},
    {"special_damage", [](const player_rec& c, const TSummaryRow&) { return c.SpecialDamage; }},
    {"total_damage", [](const player_rec& c, const TSummaryRow&) { return c.TotalDamage; }},
    {"damage_taken", [](const player_rec& c, const TSummaryRow&) { return c.DamageTaken; }},
    {"times_struck", [](const player_rec& c, const TSummaryRow&) { return c.TimesStruck; }},
    {"times_missed", [](const player_rec& c, const TSummaryRow&) { return c.TimesMissed; }},
    {"times_dodged", [](const player_rec& c, const TSummaryRow&) { return c.TimesDodged; }},
    {"attacks", [](const player_rec&, const TSummaryRow& f) { return f.Attacks; }},
    {"hit_percent", [](const player_rec&, const TSummaryRow& f) { return f.HitPercent; }},
    {"crit_percent", [](const player_rec&, const TSummaryRow& f) { return f.CritPercent; }},
    {"miss_percent", [](const player_rec&, const TSummaryRow& f) { return f.MissPercent; }},
    {"hit_average", [](const player_rec&, const TSummaryRow& f) { return f.HitAverage; }},
    {"crit_average", [](const player_rec&, const TSummaryRow& f) { return f.CritAverage; }},
    {"spell_average", [](const player_rec&, const TSummaryRow& f) { return f.SpellAverage; }},
    {"defences", [](const player_rec&, const TSummaryRow& f) { return f.Defences; }},
    {"ac_percent", [](const player_rec&, const TSummaryRow& f) { return f.AcPercent; }},
    {"dodge_percent", [](const player_rec&, const TSummaryRow& f) { return f.DodgePercent; }},
};

const char* EndName(TFightEnd end) {
  switch (end) {
    case TFightEnd::CombatOff:
      return "combat_off";
    case TFightEnd::CombatEngaged:
      return "combat_engaged";
    case TFightEnd::EndOfCapture:
      break;
  }
  return "end_of_capture";
}

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Player:
      return "player";
    case TKind::Monster:
      return "monster";
    case TKind::Neither:
      break;
  }
  return "neither";
}

// Game text as a JSON string.
void AppendString(std::string& out, std::string_view bytes) {
  std::string text;
  AppendDecoded(bytes, text);
  AppendJsonString(out, text);
}

// Seconds since 1970 as the time of day in UTC: "2026-01-03T21:20:05Z".
std::string UtcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32] = "";
  if (gmtime_r(&t, &parts)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The heal and death counts of a player, in the order both files give them.
struct TCombatField {
  const char* Name;
  std::int64_t (*Get)(const TCombatCounts&);
};

constexpr TCombatField kCombatFields[] = {
    {"healing_done", [](const TCombatCounts& c) { return c.HealingDone; }},
    {"heals_cast", [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.HealsCast); }},
    {"healing_received", [](const TCombatCounts& c) { return c.HealingReceived; }},
    {"heals_received",
     [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.HealsReceived); }},
    {"killing_blows",
     [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.KillingBlows); }},
    {"deaths", [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.Deaths); }},
};

// An ability's damage per blow that did damage, rounded; 0 without one.
std::int64_t AverageOf(const TAbilityFigures& a) {
  return a.Hits > 0 ? RoundedQuotient(a.Damage, static_cast<std::int64_t>(a.Hits)) : 0;
}

void AppendNumber(std::string& out, std::int64_t n) {
  // Most figures of a fight are single digits, 0 above all.
  if (n >= 0 && n < 10) {
    out += static_cast<char>('0' + n);
    return;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// The players' names as a form writes them, made once for each slot: every fight repeats them.
class TNames {
 public:
  explicit TNames(void (*append)(std::string&, std::string_view)) : append_(append) {}
  const std::string& Of(const TPlayerFigures& player) {
    if (player.Slot < 1) {
      scratch_.clear();
      append_(scratch_, player.Counts.Name);
      return scratch_;
    }
    const auto i = static_cast<std::size_t>(player.Slot);
    if (made_.size() <= i) made_.resize(i + 1);
    if (!made_[i]) {
      made_[i].emplace();
      append_(*made_[i], player.Counts.Name);
    }
    return *made_[i];
  }

 private:
  void (*append_)(std::string&, std::string_view);
  std::vector<std::optional<std::string>> made_;
  std::string scratch_;
};

class TJson {
 public:
  std::string Out;

  // "name": with the separator of the member before it.
  void Key(std::string_view name) {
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
    levels_.push_back(TLevel{oneLine || OneLine(), true});
  }
  void Close(char bracket) {
    const TLevel level = levels_.back();
    levels_.pop_back();
    if (!level.First && !level.OneLine) NewLine();
    Out += bracket;
  }
  // An element of an array.
  void Element() { Separate(); }
  // The object just opened has members already (written by hand), and its bracket too.
  void MarkStarted() {
    Out.pop_back();
    levels_.back().First = false;
  }
  // What Element writes before each element of the array at hand but its first.
  std::string NextSeparator() const {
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
    json.Key(name);
    json.Out += "null";
  }
  json.String(kind, KindName(party.Kind));
}

// A list of one-line objects, each written by item.
template <typename T, typename F>
void List(TJson& json, std::string_view name, const std::vector<T>& items, F item) {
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
    out += names.Of(player);
    const TSummaryRow derived = SummaryRowOf(player.Counts);
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
      out += keys[i];
      AppendNumber(out, kFields[i].Get(player.Counts, derived));
    }
    if (analysed) {
      for (std::size_t i = 0; i < std::size(kCombatFields); ++i) {
        out += combatKeys[i];
        AppendNumber(out, kCombatFields[i].Get(player.Combat));
      }
    }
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

// A CSV field: quoted when it holds a comma, a quote or a line break.
void AppendField(std::string& out, std::string_view bytes) {
  std::string text;
  AppendDecoded(bytes, text);
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Text is handed on in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

// The rows of the CSV tables after the players': each a header whose first field is "table",
// then rows led by the table's name.
class TCsvRows {
 public:
  TCsvRows(std::string& out, const TReportSink& sink) : out_(out), sink_(sink) {}
  void Table(std::string_view name, std::string_view header) {
    name_ = name;
    out_ += "\r\ntable,";
    out_ += header;
    out_ += "\r\n";
  }
  TCsvRows& Row() {
    if (out_.size() >= kPiece) {
      sink_(out_);
      out_.clear();
    }
    out_ += name_;
    return *this;
  }
  TCsvRows& Text(std::string_view text) {
    out_ += ',';
    AppendField(out_, text);
    return *this;
  }
  TCsvRows& Plain(std::string_view text) {
    out_ += ',';
    out_ += text;
    return *this;
  }
  template <typename N>
  TCsvRows& Number(N n) {
    out_ += ',';
    AppendNumber(out_, n);
    return *this;
  }
  TCsvRows& Maybe(const std::optional<std::int64_t>& n) {
    out_ += ',';
    if (n) AppendNumber(out_, *n);
    return *this;
  }
  // A party: its name (empty for none) and kind.
  TCsvRows& Party(const TParty& party) {
    Text(party.Name ? std::string_view(*party.Name) : std::string_view());
    return Plain(KindName(party.Kind));
  }
  void End() { out_ += "\r\n"; }

 private:
  std::string& out_;
  const TReportSink& sink_;
  std::string_view name_;
};

void WriteCsvTables(const TSessionReport& report, std::string& out, const TReportSink& sink) {
  TCsvRows csv(out, sink);
  std::uint64_t named = 0, casts = 0;
  std::int64_t healing = 0;
  for (const TKillerFigures& k : report.Killers) named += k.KillingBlows;
  for (const THealFigures& h : report.Heals) {
    casts += h.Casts;
    healing = CheckedAdd(healing, h.Healing);
  }
  csv.Table("session",
            "lines,fights,experience,experience_in_fights,experience_per_fight,duration_minutes,"
            "experience_per_hour,kills,kills_in_fights,unread_experience_lines,unread_coin_lines,"
            "deaths,deaths_with_killer,heals,healing");
  csv.Row()
      .Number(report.Lines)
      .Number(std::uint64_t{report.Fights.size()})
      .Number(report.Experience)
      .Number(report.FightExperience)
      .Maybe(report.ExperiencePerFight)
      .Maybe(report.DurationMinutes)
      .Maybe(report.ExperiencePerHour)
      .Number(report.Kills)
      .Number(report.FightKills)
      .Number(report.UnreadExperienceLines)
      .Number(report.UnreadCoinLines);
  if (report.Analysed) {
    csv.Number(report.Deaths).Number(named).Number(casts).Number(healing);
  } else {
    csv.Plain("").Plain("").Plain("").Plain("");
  }
  csv.End();
  csv.Table("coins", "name,amount,pickups");
  for (const TCoinFigures& coins : report.Coins) {
    csv.Row().Text(coins.Name).Number(coins.Amount).Number(coins.Pickups).End();
  }
  if (!report.Analysed) return;

  std::string header = "scope,fight,player";
  for (const TCombatField& field : kCombatFields) {
    header += ',';
    header += field.Name;
  }
  csv.Table("combat", header);
  auto combat = [&csv](std::string_view scope, std::string_view fight,
                       const std::vector<TPlayerFigures>& players) {
    for (const TPlayerFigures& player : players) {
      csv.Row().Plain(scope).Plain(fight).Text(player.Counts.Name);
      for (const TCombatField& field : kCombatFields) csv.Number(field.Get(player.Combat));
      csv.End();
    }
  };
  for (const TFight& fight : report.Fights)
    combat("fight", std::to_string(fight.Number), fight.Players);
  combat("outside_fights", "", report.OutsideFights);
  combat("capture", "", report.Players);

  csv.Table("heals", "scope,fight,healer,healer_kind,target,target_kind,spell,casts,healing");
  auto heals = [&csv](std::string_view scope, std::string_view fight,
                      const std::vector<THealFigures>& list) {
    for (const THealFigures& h : list) {
      csv.Row().Plain(scope).Plain(fight).Party(h.Healer).Party(h.Target).Text(h.Spell);
      csv.Number(h.Casts).Number(h.Healing).End();
    }
  };
  for (const TFight& fight : report.Fights)
    heals("fight", std::to_string(fight.Number), fight.Heals);
  heals("capture", "", report.Heals);

  csv.Table("deaths", "fight,line,name,kind,killer,killer_kind");
  auto deaths = [&csv](std::string_view fight, const std::vector<TDeathFigures>& list) {
    for (const TDeathFigures& d : list) {
      csv.Row().Plain(fight).Number(d.Line).Party(d.Dead).Party(d.Killer).End();
    }
  };
  for (const TFight& fight : report.Fights) deaths(std::to_string(fight.Number), fight.Deaths);
  deaths("", report.OutsideDeaths);

  csv.Table("killers", "name,kind,killing_blows");
  for (const TKillerFigures& k : report.Killers)
    csv.Row().Party(k.Killer).Number(k.KillingBlows).End();

  csv.Table("monsters", "fight,name,kind,damage_taken,times_struck,damage_dealt,deaths");
  for (const TFight& fight : report.Fights) {
    for (const TMonsterFigures& m : fight.Monsters) {
      csv.Row().Number(fight.Number).Text(m.Name).Plain(KindName(m.Kind)).Number(m.DamageTaken);
      csv.Number(m.TimesStruck).Number(m.DamageDealt).Number(m.Deaths).End();
    }
  }

  csv.Table("abilities", "player,ability,uses,hits,crits,misses,damage,average,best");
  for (std::size_t p = 0; p < report.Players.size() && p < report.Breakdowns.size(); ++p) {
    for (const TAbilityFigures& a : report.Breakdowns[p].Abilities) {
      csv.Row().Text(report.Players[p].Counts.Name).Text(a.Name).Number(a.Uses).Number(a.Hits);
      csv.Number(a.Crits).Number(a.Misses).Number(a.Damage).Number(AverageOf(a)).Number(a.Best);
      csv.End();
    }
  }
  auto shares = [&](std::string_view table, std::string_view other,
                    std::vector<TShareFigures> TPlayerBreakdown::*list) {
    csv.Table(table, "player," + std::string(other) + ",kind,times,damage");
    for (std::size_t p = 0; p < report.Players.size() && p < report.Breakdowns.size(); ++p) {
      for (const TShareFigures& share : report.Breakdowns[p].*list) {
        csv.Row().Text(report.Players[p].Counts.Name).Party(share.Other).Number(share.Times);
        csv.Number(share.Damage).End();
      }
    }
  };
  shares("targets", "target", &TPlayerBreakdown::Targets);
  shares("damage_taken_from", "source", &TPlayerBreakdown::TakenFrom);
}

// The tables of the clock, after all the others and only of a capture whose lines' times are
// known: the time observed, the fights' times, and each player's damage per minute of a fight.
void WriteCsvTimes(const TSessionReport& report, std::string& out, const TReportSink& sink) {
  bool timed = report.ObservedSeconds.has_value();
  for (const TFight& fight : report.Fights) timed = timed || FightSeconds(fight).has_value();
  if (!timed) return;
  TCsvRows csv(out, sink);
  csv.Table("observed", "seconds,experience,experience_per_hour");
  csv.Row()
      .Maybe(report.ObservedSeconds)
      .Maybe(report.ObservedExperience)
      .Maybe(report.ObservedExperiencePerHour)
      .End();
  csv.Table("fight_times", "fight,started_at,ended_at,seconds");
  for (const TFight& fight : report.Fights) {
    if (!FightSeconds(fight)) continue;
    csv.Row().Number(fight.Number).Plain(UtcTime(*fight.StartTime)).Plain(UtcTime(*fight.EndTime));
    csv.Maybe(FightSeconds(fight)).End();
  }
  if (!report.DamageCounted) return;
  csv.Table("damage_per_minute", "fight,player,damage,damage_per_minute");
  for (const TFight& fight : report.Fights) {
    if (!FightSeconds(fight)) continue;
    for (const TPlayerFigures& player : fight.Players) {
      csv.Row().Number(fight.Number).Text(player.Counts.Name).Number(player.Counts.TotalDamage);
      csv.Maybe(PerMinute(fight, player.Counts.TotalDamage)).End();
    }
  }
}

}  // namespace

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
  if (!report.Prompts.empty()) {
    // Each on one line, made in one piece: a long session has hundreds of thousands of them.
    json.Element();
    const std::string separator = json.NextSeparator();
    // Room for the longest: three numbers of 20 digits and their keys.
    constexpr std::size_t kLongest = 96;
    auto put = [](char* p, std::string_view text) {
      std::memcpy(p, text.data(), text.size());
      return p + text.size();
    };
    std::string& out = json.Out;
    bool first = true;
    for (const TPromptPoint& prompt : report.Prompts) {
      if (out.size() >= kPiece) {
        sink(out);
        out.clear();
      }
      if (!first) out += separator;
      first = false;
      const std::size_t at = out.size();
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
      out.resize(static_cast<std::size_t>(p - out.data()));
    }
  }
  json.Close(']');
  json.Close('}');
  json.Out += '\n';
  sink(json.Out);
}

void WriteReportCsv(const TSessionReport& report, const TReportSink& sink) {
  std::string out = "scope,fight,first_line,last_line,ended_by,experience,kills,player";
  for (const TField& field : kFields) {
    out += ',';
    out += field.Name;
  }
  out += "\r\n";
  TNames names(AppendField);
  // The rows of one part: a row per player, or one without a player when there is none.
  auto rows = [&](const std::string& part, const std::vector<TPlayerFigures>& players) {
    if (players.empty()) {
      out += part;
      out += ',';
      out.append(std::size(kFields), ',');
      out += "\r\n";
      return;
    }
    for (const TPlayerFigures& player : players) {
      out += part;
      out += ',';
      out += names.Of(player);
      const TSummaryRow derived = SummaryRowOf(player.Counts);
      for (const TField& field : kFields) {
        out += ',';
        AppendNumber(out, field.Get(player.Counts, derived));
      }
      out += "\r\n";
    }
  };
  for (const TFight& fight : report.Fights) {
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
    rows("fight," + std::to_string(fight.Number) + "," + std::to_string(fight.FirstLine) + "," +
             std::to_string(fight.LastLine) + "," + EndName(fight.End) + "," +
             std::to_string(fight.Experience) + "," + std::to_string(fight.Kills),
         fight.Players);
  }
  // The capture's lines, or the excerpt's from its first to its last.
  const std::string lines = report.Lines == 0 ? std::string(",")
                            : report.Parts.empty()
                                ? "1," + std::to_string(report.Lines)
                                : std::to_string(report.Parts.front().First) + "," +
                                      std::to_string(report.Parts.back().Last);
  rows("capture,," + lines + ",," + std::to_string(report.Experience) + "," +
           std::to_string(report.Kills),
       report.Players);
  WriteCsvTables(report, out, sink);
  WriteCsvTimes(report, out, sink);
  sink(out);
}

std::string ReportJson(const TSessionReport& report) {
  std::string text;
  WriteReportJson(report, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string ReportCsv(const TSessionReport& report) {
  std::string text;
  WriteReportCsv(report, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace tavrix
