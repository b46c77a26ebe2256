// The session report as a CSV file: the players' table, then the session's, the coins', the combat
// analysis's and the clock's tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/reportfields.h"
#include "stats/reportfile.h"
#include "stats/summary.h"
#include "text/decode.h"

namespace tavrix {

using namespace reportfile;

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
void AppendField(std::string& out, std::string_view bytes) {
  std::string text;
  AppendDecoded(bytes, text);
  // The text is already decoded here, so the test sees the bytes that will be written. In a quoted
  // field a quote is doubled: a "b" becomes "a ""b""".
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

// The rows of the CSV tables after the players': each a header whose first field is "table",
// then rows led by the table's name.
class TCsvRows {
 public:
  TCsvRows(std::string& out, const TReportSink& sink) : out_(out), sink_(sink) {}
  void Table(std::string_view name, std::string_view header) {
    // Kept as a view and read again by Row(), so the characters behind name must last until the
    // table's last row. The header is copied at once and may be a temporary.
    name_ = name;
    // The line before has ended with its own break, so this one leaves an empty line between two
    // tables.
    out_ += "\r\ntable,";
    out_ += header;
    out_ += "\r\n";
  }
  TCsvRows& Row() {
    // Text is handed on before a row begins, so a piece ends with a whole line. The buffer is
    // cleared straight after, so the sink must have used or copied the text by the time it
    // returns.
    if (out_.size() >= kPiece) {
      sink_(out_);
      out_.clear();
    }
    // No comma follows: the field methods each write the comma in front of their value, and End()
    // closes the line.
    out_ += name_;
    return *this;
  }
  TCsvRows& Text(std::string_view text) {
    out_ += ',';
    AppendField(out_, text);
    return *this;
  }
  // Neither decodes nor quotes. It is for numbers, times and fixed words, since a comma in the
  // text would shift the columns after it.
  TCsvRows& Plain(std::string_view text) {
    out_ += ',';
    out_ += text;
    return *this;
  }
  template <typename N>
  TCsvRows& Number(N n) {
    // AppendNumber takes a signed or an unsigned 64-bit integer. Another type, such as a plain
    // int, would be ambiguous, so callers convert first, as with the count of fights.
    out_ += ',';
    AppendNumber(out_, n);
    return *this;
  }
  TCsvRows& Maybe(const std::optional<std::int64_t>& n) {
    out_ += ',';
    // An absent value still has its comma, which keeps later columns in place and tells "not
    // known" from 0.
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

// Appends to the text already in out and hands on full pieces as it goes. What is left in out at
// the end, or at the early return, is for the caller to pass on.
void WriteCsvTables(const TSessionReport& report, std::string& out, const TReportSink& sink) {
  TCsvRows csv(out, sink);
  std::uint64_t named = 0, casts = 0;
  std::int64_t healing = 0;
  for (const TKillerFigures& k : report.Killers) named += k.KillingBlows;
  for (const THealFigures& h : report.Heals) {
    casts += h.Casts;
    // The healing is signed, and overflow of a plain signed sum is undefined in C++, so it goes
    // through CheckedAdd. The unsigned casts can use a plain sum.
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
  // Both branches write four fields, so the row fills the header's 15 columns with or without the
  // analysis.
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
  // Without the analysis the tables from here on are left out altogether, headers included.
  if (!report.Analysed) return;

  std::string header = "scope,fight,player";
  // The header and the cells below walk the same kCombatFields, so a field added there appears in
  // both at the same place.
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
  // The lambda takes the number as a view of a temporary string, which lives until the call has
  // returned.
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
  // Unlike the combat table, this one has two scopes, with no rows for outside_fights.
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
  // A player and a breakdown belong together by their index alone. The loop stops at the shorter
  // list, so a player without a breakdown gets no rows.
  for (std::size_t p = 0; p < report.Players.size() && p < report.Breakdowns.size(); ++p) {
    for (const TAbilityFigures& a : report.Breakdowns[p].Abilities) {
      csv.Row().Text(report.Players[p].Counts.Name).Text(a.Name).Number(a.Uses).Number(a.Hits);
      csv.Number(a.Crits).Number(a.Misses).Number(a.Damage).Number(AverageOf(a)).Number(a.Best);
      csv.End();
    }
  }
  // One writer for two tables that differ in their name, the second column's name and the list
  // read, which is chosen by a pointer to member. With "target" the header is
  // "player,target,kind,times,damage", and Party fills both target and kind.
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
  // One timed fight is enough to write these tables, even when the time observed is not known.
  bool timed = report.ObservedSeconds.has_value();
  for (const TFight& fight : report.Fights) timed = timed || FightSeconds(fight).has_value();
  if (!timed) return;
  TCsvRows csv(out, sink);
  csv.Table("observed", "seconds,experience,experience_per_hour");
  // Written even when just the fights are timed; the row is then "observed,,,".
  csv.Row()
      .Maybe(report.ObservedSeconds)
      .Maybe(report.ObservedExperience)
      .Maybe(report.ObservedExperiencePerHour)
      .End();
  csv.Table("fight_times", "fight,started_at,ended_at,seconds");
  for (const TFight& fight : report.Fights) {
    // The dereferences below depend on this test: a fight with a value from FightSeconds is taken
    // to have both its start and its end time.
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

// One buffer, out, passes through the whole report: the players' rows are added first, then the
// two functions at the end continue in it, and each hands it on and clears it when it is full. The
// order of the calls is the order of the tables.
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
      // The comma before this ends the part and leaves the player empty; then one comma per figure
      // opens an empty field, so the row is as wide as the header.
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
    // The part holds the seven columns before the player, joined without quoting: it is made of
    // numbers and fixed words.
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
  // The string lines has one comma in each of its cases, so it fills two columns. With 500 lines,
  // no experience and 2 kills the row begins "capture,,1,500,,0,2", with fight and ended_by empty;
  // with no lines both line columns are empty too.
  rows("capture,," + lines + ",," + std::to_string(report.Experience) + "," +
           std::to_string(report.Kills),
       report.Players);
  WriteCsvTables(report, out, sink);
  WriteCsvTimes(report, out, sink);
  // Hands on the rest, which no size check has sent yet.
  sink(out);
}

std::string ReportCsv(const TSessionReport& report) {
  std::string text;
  WriteReportCsv(report, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace tavrix
