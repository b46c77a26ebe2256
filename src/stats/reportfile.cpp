#include "stats/reportfile.h"

#include <cstdint>
#include <string_view>

#include "text/decode.h"
#include "text/version.h"

namespace tavrix {

namespace {

// A player's figures, in the order both files give them.
struct TField {
  const char* Name;
  std::int64_t (*Get)(const TPlayerFigures&);
};

constexpr TField kFields[] = {
    {"hits", [](const TPlayerFigures& p) { return p.Counts.Hits; }},
    {"hits_glanced", [](const TPlayerFigures& p) { return p.Counts.GlancingHits; }},
    {"crits", [](const TPlayerFigures& p) { return p.Counts.Crits; }},
    {"misses", [](const TPlayerFigures& p) { return p.Counts.Misses; }},
    {"misses_dodged", [](const TPlayerFigures& p) { return p.Counts.DodgedMisses; }},
    {"surprise_attacks", [](const TPlayerFigures& p) { return p.Counts.Surprises; }},
    {"spell_hits", [](const TPlayerFigures& p) { return p.Counts.SpellHits; }},
    {"specials", [](const TPlayerFigures& p) { return p.Counts.Specials; }},
    {"hit_damage", [](const TPlayerFigures& p) { return p.Counts.HitDamage; }},
    {"crit_damage", [](const TPlayerFigures& p) { return p.Counts.CritDamage; }},
    {"surprise_damage", [](const TPlayerFigures& p) { return p.Counts.SurpriseDamage; }},
    {"spell_damage", [](const TPlayerFigures& p) { return p.Counts.SpellDamage; }},
    {"special_damage", [](const TPlayerFigures& p) { return p.Counts.SpecialDamage; }},
    {"total_damage", [](const TPlayerFigures& p) { return p.Counts.TotalDamage; }},
    {"damage_taken", [](const TPlayerFigures& p) { return p.Counts.DamageTaken; }},
    {"times_struck", [](const TPlayerFigures& p) { return p.Counts.TimesStruck; }},
    {"times_missed", [](const TPlayerFigures& p) { return p.Counts.TimesMissed; }},
    {"times_dodged", [](const TPlayerFigures& p) { return p.Counts.TimesDodged; }},
    {"attacks", [](const TPlayerFigures& p) { return p.Figures.Attacks; }},
    {"hit_percent", [](const TPlayerFigures& p) { return p.Figures.HitPercent; }},
    {"crit_percent", [](const TPlayerFigures& p) { return p.Figures.CritPercent; }},
    {"miss_percent", [](const TPlayerFigures& p) { return p.Figures.MissPercent; }},
    {"hit_average", [](const TPlayerFigures& p) { return p.Figures.HitAverage; }},
    {"crit_average", [](const TPlayerFigures& p) { return p.Figures.CritAverage; }},
    {"spell_average", [](const TPlayerFigures& p) { return p.Figures.SpellAverage; }},
    {"defences", [](const TPlayerFigures& p) { return p.Figures.Defences; }},
    {"ac_percent", [](const TPlayerFigures& p) { return p.Figures.AcPercent; }},
    {"dodge_percent", [](const TPlayerFigures& p) { return p.Figures.DodgePercent; }},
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
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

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
    Out += std::to_string(n);
  }
  void Number(std::string_view name, std::uint64_t n) {
    Key(name);
    Out += std::to_string(n);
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

void Players(TJson& json, std::string_view name, const std::vector<TPlayerFigures>& players) {
  json.Key(name);
  json.Open('[');
  for (const TPlayerFigures& player : players) {
    json.Element();
    json.Open('{', true);
    json.String("name", player.Counts.Name);
    for (const TField& field : kFields) json.Number(field.Name, field.Get(player));
    json.Close('}');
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

}  // namespace

std::string ReportJson(const TSessionReport& report) {
  TJson json;
  json.Open('{');
  json.Number("schema_version", std::int64_t{kReportSchemaVersion});
  json.String("generator", std::string("tavrix2html ") + kVersion);
  json.String("capture", report.Capture);
  json.Bool("damage_counted", report.DamageCounted);

  json.Key("session");
  json.Open('{');
  json.Number("lines", report.Lines);
  json.Number("fights", std::uint64_t{report.Fights.size()});
  json.Number("experience", report.Experience);
  json.Number("experience_in_fights", report.FightExperience);
  if (report.ExperiencePerFight) json.Number("experience_per_fight", *report.ExperiencePerFight);
  if (report.DurationMinutes) json.Number("duration_minutes", *report.DurationMinutes);
  if (report.ExperiencePerHour) json.Number("experience_per_hour", *report.ExperiencePerHour);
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
  json.Close('}');

  if (report.DamageCounted) {
    Players(json, "players", report.Players);
    Players(json, "outside_fights", report.OutsideFights);
  }

  json.Key("fights");
  json.Open('[');
  std::uint64_t number = 0;
  for (const TFight& fight : report.Fights) {
    json.Element();
    json.Open('{');
    json.Number("number", ++number);
    json.Number("first_line", fight.FirstLine);
    json.Number("last_line", fight.LastLine);
    json.String("ended_by", EndName(fight.End));
    json.Number("experience", fight.Experience);
    json.Number("kills", fight.Kills);
    if (report.DamageCounted) {
      Players(json, "players", fight.Players);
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
    json.Close('}');
  }
  json.Close(']');
  json.Close('}');
  json.Out += '\n';
  return std::move(json.Out);
}

std::string ReportCsv(const TSessionReport& report) {
  std::string out = "scope,fight,first_line,last_line,ended_by,experience,kills,player";
  for (const TField& field : kFields) {
    out += ',';
    out += field.Name;
  }
  out += "\r\n";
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
      AppendField(out, player.Counts.Name);
      for (const TField& field : kFields) {
        out += ',';
        out += std::to_string(field.Get(player));
      }
      out += "\r\n";
    }
  };
  std::uint64_t number = 0;
  for (const TFight& fight : report.Fights) {
    rows("fight," + std::to_string(++number) + "," + std::to_string(fight.FirstLine) + "," +
             std::to_string(fight.LastLine) + "," + EndName(fight.End) + "," +
             std::to_string(fight.Experience) + "," + std::to_string(fight.Kills),
         fight.Players);
  }
  const std::string lines =
      report.Lines == 0 ? std::string(",") : "1," + std::to_string(report.Lines);
  rows("capture,," + lines + ",," + std::to_string(report.Experience) + "," +
           std::to_string(report.Kills),
       report.Players);
  return out;
}

}  // namespace tavrix
