// The damage summary table at the end of a document.
#include <cstdint>

#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

namespace {

constexpr std::string_view kTitleFont = "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#CCFFFF\"";

struct TColumn {
  std::string_view Label;
  std::string_view HeaderCell;
  std::string_view ValueFont;
};

constexpr TColumn kColumns[14] = {
    {"Character", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Miss%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Spell Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Spell Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"AC%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Dodge%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Damage Taken", "TD BGCOLOR=\"#808080\"",
     "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#808080\""},
    {"Total Damage", "TD BGCOLOR=\"#B7AA2D\"",
     "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#B7AA2D\""},
};

// x / y rounded to the nearest integer, halves to the even one; y > 0.
std::int32_t RoundedQuotient(std::int64_t x, std::int64_t y) {
  std::int64_t q = x / y;
  std::int64_t r = x % y;
  if (r < 0) {
    --q;
    r += y;
  }
  if (2 * r > y || (2 * r == y && q % 2 != 0)) ++q;
  return static_cast<std::int32_t>(q);
}

std::int32_t Percent(std::int32_t part, std::int32_t whole) {
  return RoundedQuotient(CheckedMul(100, part), whole);
}

}  // namespace

int TCaptureConverter::PickNext() {
  std::int32_t best = -500;
  int choice = 0;
  for (int slot = 1; slot <= player_var::kSlots; ++slot) {
    const player_rec& rec = Combatants[slot];
    if (!rec.Listed && rec.TotalDamage >= best) {
      choice = slot;
      best = rec.TotalDamage;
    }
  }
  return choice;
}

void TCaptureConverter::AddDmgTable() {
  auto tag = [this](std::string& to, std::string_view text) { to += addflags(text); };

  OutFile.WriteLine(addflags("p"));

  std::string text;
  tag(text,
      "TABLE BORDER=\"0\" BGCOLOR=\"#000099\" WIDTH=\"1\" CELLPADDING=\"4\" CELLSPACING=\"1\"");
  tag(text, "TD colspan=\"14\" BGCOLOR=\"#000000\" ALIGN=\"center\"");
  tag(text, kTitleFont);
  text += "Tavrix 2 Html Version 2.2.0.1";
  tag(text, "/FONT");
  tag(text, "/TD");

  tag(text, "TR ALIGN=\"center\"");
  for (const TColumn& column : kColumns) {
    tag(text, column.HeaderCell);
    tag(text, "FONT SIZE=\"1\" FACE=\"Verdana\" COLOR=\"#000000\"");
    text += column.Label;
    tag(text, "/FONT");
    tag(text, "/TD");
  }
  tag(text, "/TR");
  OutFile.WriteText(text);

  std::int32_t grandTotal = 0;
  std::string name;
  for (int selection = 0; selection < player_var::kSlots; ++selection) {
    const int slot = PickNext();
    if (slot == 0) continue;  // nothing qualifies: nothing is marked or written
    player_rec& rec = Combatants[slot];
    rec.Listed = true;
    if (rec.Kind != 1) continue;

    std::int32_t hitPct = 0, critPct = 0, missPct = 0, hitAvg = 0, critAvg = 0, spellAvg = 0,
                 acPct = 0, dodgePct = 0;
    if (rec.Hits > 0 || rec.Crits > 0 || rec.Misses > 0) {
      const std::int32_t attacks = CheckedAdd(CheckedAdd(rec.Misses, rec.Crits), rec.Hits);
      hitPct = Percent(rec.Hits, attacks);
      critPct = Percent(rec.Crits, attacks);
      missPct = 100 - (critPct + hitPct);
    }
    if (rec.Hits > 0) hitAvg = RoundedQuotient(rec.HitDamage, rec.Hits);
    if (rec.Crits > 0) critAvg = RoundedQuotient(rec.CritDamage, rec.Crits);
    if (rec.SpellHits > 0) spellAvg = RoundedQuotient(rec.SpellDamage, rec.SpellHits);
    if (rec.TimesMissed > 0 || rec.TimesStruck > 0 || rec.TimesDodged > 0) {
      const std::int32_t defences =
          CheckedAdd(CheckedAdd(rec.TimesStruck, rec.TimesMissed), rec.TimesDodged);
      acPct = Percent(rec.TimesMissed, defences);
      dodgePct = Percent(rec.TimesDodged, defences);
    }
    grandTotal = CheckedAdd(grandTotal, rec.TotalDamage);

    // The name is game text: escaped like every line, so it cannot break the table.
    if (Options.Forum) {
      EscapeForForum(rec.Name, name);
    } else {
      EscapeForHtml(rec.Name, name);
    }
    const std::string values[14] = {
        name,
        IntToText(hitPct),
        IntToText(critPct),
        IntToText(missPct),
        IntToText(rec.HitDamage),
        IntToText(hitAvg),
        IntToText(rec.CritDamage),
        IntToText(critAvg),
        IntToText(rec.SpellDamage),
        IntToText(spellAvg),
        IntToText(acPct),
        IntToText(dodgePct),
        IntToText(rec.DamageTaken),
        IntToText(rec.TotalDamage),
    };
    text.clear();
    tag(text, "TR ALIGN=\"center\"");
    for (int c = 0; c < 14; ++c) {
      tag(text, "TD BGCOLOR=\"#000000\"");
      tag(text, kColumns[c].ValueFont);
      text += values[c];
      tag(text, "/FONT");
      tag(text, "/TD");
    }
    tag(text, "/TR");
    OutFile.WriteText(text);
  }

  text.clear();
  tag(text, "TR");
  tag(text, "TD ALIGN=\"right\" BGCOLOR=\"#000000\" COLSPAN=13");
  tag(text, kTitleFont);
  text += "Grand Total";
  tag(text, "/FONT");
  tag(text, "/TD");
  tag(text, "TD BGCOLOR=\"#000000\"");
  tag(text, "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#B7AA2D\"");
  tag(text, "B");
  tag(text, "center");
  text += IntToText(grandTotal);
  for (std::string_view close : {"/B", "/center", "/FONT", "/TD", "/TR", "/TABLE"}) {
    tag(text, close);
  }
  OutFile.WriteText(text);
}

}  // namespace tavrix
