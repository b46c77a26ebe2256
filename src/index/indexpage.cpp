/*
 * Turns a view of the indexed sessions into two texts, the index's page and the script that hands
 * the sessions to its search; writing them to files is the caller's part. The view's rows come
 * oldest first: the script and the trends keep that order, the table reverses it. The page names
 * its scripts through DataFile with the view's generation, which ties it to the data of the same
 * run. Names out of captures go through Html into markup and through Json into the script.
 */
#include "index/indexpage.h"

#include <algorithm>
#include <map>

#include "text/decode.h"
#include "text/json.h"

namespace tavrix {

namespace {

// Game text as the page shows it: decoded, and HTML's special characters escaped.
std::string Html(std::string_view bytes) {
  // Decoding comes first, so the escaping sees the characters the page will hold. The double quote
  // is escaped too because IndexPageHtml puts names into quoted attributes.
  std::string decoded;
  AppendDecoded(bytes, decoded);
  std::string out;
  out.reserve(decoded.size());
  for (const char c : decoded) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Json(std::string& out, std::string_view bytes) {
  std::string decoded;
  AppendDecoded(bytes, decoded);
  AppendJsonString(out, decoded);
}

// 12345678 as "12,345,678".
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  // A comma goes before a digit when the digits left, itself included, are a multiple of three:
  // 1234567 gets one with 6 and one with 3 left. The test of i keeps 123456 from starting with
  // one.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string PagePath(const TSessionRecord& record) { return "sessions/" + record.Name + ".html"; }

// A cell that sorts by a number.
std::string NumberCell(std::int64_t n) {
  return "<td data-v=" + std::to_string(n) + ">" + Grouped(n) + "</td>";
}

// The second and the last column, Session and Note, are aligned left and the others right. The
// rules go by position, so they must follow a change of kColumns.
constexpr const char* kStyle =
    "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:80rem;padding:0 1rem;"
    "color:#1b1b1b;background:#fff}\n"
    "@media (prefers-color-scheme:dark){body{color:#e8e8e8;background:#141414}"
    "a{color:#8cb4ff}th button{color:#e8e8e8}}\n"
    "table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}\n"
    "th,td{padding:.25rem .5rem;border-bottom:1px solid #8886;text-align:right}\n"
    "th:nth-child(2),td:nth-child(2),td:last-child,th:last-child{text-align:left}\n"
    "th button{font:inherit;font-weight:bold;background:none;border:0;padding:0;cursor:pointer}\n"
    ".wide{overflow-x:auto}\n"
    "form{display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:end}\n"
    "label{display:flex;flex-direction:column;font-size:.9rem}\n"
    "#results{font-size:.95rem}\n"
    ".trends{display:grid;grid-template-columns:repeat(auto-fill,minmax(17rem,1fr));gap:1rem}\n"
    ".trend h3{margin:.5rem 0 .25rem;font-size:1rem}\n"
    ".trend p{margin:0;font-size:.8rem}\n"
    "svg{display:block;color:#3a6fd8}\n";

// A small chart of values, one point a session in date order.
std::string Chart(const std::string& label, const std::vector<double>& values) {
  constexpr int kWidth = 260, kHeight = 44;
  double most = 0;
  for (const double v : values) most = std::max(most, v);
  std::string points, dots;
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Two pixels stay free at each side: three values stand at x 2, 130 and 258. One value goes to
    // the middle, 130, as n - 1 would make a division by 0.
    const double x = n == 1 ? kWidth / 2.0 : 2 + (kWidth - 4) * static_cast<double>(i) / (n - 1);
    // SVG counts y downward, so the greatest value is at 2, half of it at 22 and zero at 42. When
    // all values are 0 they lie at 42, without a division by 0.
    const double y = kHeight - 2 - (most > 0 ? (kHeight - 4) * values[i] / most : 0);
    const std::string cx = std::to_string(static_cast<int>(x + 0.5));
    const std::string cy = std::to_string(static_cast<int>(y + 0.5));
    if (!points.empty()) points += ' ';
    points += cx + "," + cy;
    // A few sessions are shown as points too, so that one alone is seen.
    if (n <= 40) dots += "<circle cx=" + cx + " cy=" + cy + " r=2 fill=currentColor />";
  }
  // The label goes into the text and into a quoted attribute as it is, so it must hold no special
  // characters; Trends passes fixed ones.
  std::string out = "<p>" + label + ", most " + Grouped(static_cast<std::int64_t>(most + 0.5)) +
                    "</p>\n<svg width=" + std::to_string(kWidth) +
                    " height=" + std::to_string(kHeight) + " viewBox=\"0 0 " +
                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" role=img aria-label=\"" + label + " in " + std::to_string(n) +
                    (n == 1 ? " session" : " sessions") + "\">";
  out +=
      "<polyline fill=none stroke=currentColor stroke-width=1.5 points=\"" + points + "\"/>" + dots;
  out += "</svg>\n";
  return out;
}

// Each player's trends over the sessions it took part in: the players of the most sessions,
// at most kTrendPlayers of them.
std::string Trends(const TIndexView& view) {
  constexpr std::size_t kTrendPlayers = 24;
  struct TPoint {
    double DamagePerFight, Experience, Deaths;
  };
  std::map<std::string, std::vector<TPoint>> players;
  for (const TIndexRow& row : view.Rows) {
    const TSessionRecord& r = *row.Record;
    if (!r.Page) continue;
    for (const TSessionRecord::TPlayer& p : r.Players) {
      // Damage is per fight, 300 in 4 fights giving 75, and 0 without a fight. Experience is the
      // session's own figure, so all its players get the same.
      players[p.Name].push_back(
          TPoint{p.Fights > 0 ? static_cast<double>(p.Damage) / static_cast<double>(p.Fights) : 0,
                 static_cast<double>(r.Experience), static_cast<double>(p.Deaths)});
    }
  }
  // The pointers stay good because the map is not changed from here on.
  std::vector<std::pair<std::string, const std::vector<TPoint>*>> order;
  for (const auto& [name, points] : players) order.emplace_back(name, &points);
  // A stable sort keeps players of equally many sessions in the map's order, by name, so the cut
  // at kTrendPlayers gives the same players for the same sessions.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second->size() > b.second->size();
  });
  if (order.size() > kTrendPlayers) order.resize(kTrendPlayers);
  std::string out =
      "<section aria-labelledby=trends-h>\n<h2 id=trends-h>Trends</h2>\n"
      "<p>Each player over the sessions it took part in, the oldest first.</p>\n";
  if (order.empty()) return out + "<p>No player in any session yet.</p>\n</section>\n";
  out += "<div class=trends>\n";
  for (const auto& [name, points] : order) {
    std::vector<double> damage, experience, deaths;
    for (const TPoint& p : *points) {
      damage.push_back(p.DamagePerFight);
      experience.push_back(p.Experience);
      deaths.push_back(p.Deaths);
    }
    out += "<div class=trend>\n<h3>" + Html(name) + "</h3>\n";
    out += Chart("Damage per fight", damage);
    out += Chart("Experience per session", experience);
    out += Chart("Deaths", deaths);
    out += "</div>\n";
  }
  return out + "</div>\n</section>\n";
}

// Writes twelve cells in the order of kColumns, whichever branches are taken: date, session, nine
// figures and the note.
std::string Row(const TIndexRow& row) {
  const TSessionRecord& r = *row.Record;
  // The date has the year first, like 2025-06-18 22:05, so its text sorts by time. It holds a
  // space, hence the quotes that the numbers go without.
  std::string out = "<tr><td data-v=\"" + r.Date + "\">";
  if (r.Date.empty()) {
    out += "&ndash;";
  } else {
    out += r.Date + (r.DateFromBanner ? "" : " <small>(file)</small>");
  }
  out += "</td><td>";
  const std::string shown = Html(row.Shown);
  out += row.PageThere ? "<a href=\"" + PagePath(r) + "\">" + shown + "</a>" : shown;
  out += "</td>";
  if (r.Page) {
    out += NumberCell(static_cast<std::int64_t>(r.Lines));
    out += NumberCell(static_cast<std::int64_t>(r.Fights));
    out += NumberCell(r.Experience);
    // A missing rate has -1 to sort by, which sets it apart from a true 0.
    out += r.ExperiencePerHour ? NumberCell(*r.ExperiencePerHour) : "<td data-v=-1>&ndash;</td>";
    out += NumberCell(static_cast<std::int64_t>(r.Kills));
    out += NumberCell(r.Coins);
    out += NumberCell(static_cast<std::int64_t>(r.Deaths));
    out += "<td data-v=" + std::to_string(r.TopDamage) + ">";
    if (!r.TopPlayer.empty() && r.TopDamage > 0)
      out += Html(r.TopPlayer) + " " + Grouped(r.TopDamage);
    out += "</td><td data-v=" + std::to_string(r.BestFight) + ">";
    if (r.BestFight > 0 && row.PageThere) {
      // The page's anchor of the fight: its row in the page's table of fights.
      out += "<a href=\"" + PagePath(r) + "#F" + std::to_string(r.BestFight) + "\">fight " +
             std::to_string(r.BestFight) + "</a>";
    }
    out += "</td>";
  } else {
    // Without a page there are no figures; the nine empty cells, Lines to Best fight, keep the
    // note in its column.
    for (int i = 0; i < 9; ++i) out += "<td data-v=-1></td>";
  }
  // A capture can be both failed and gone, and the parts are then joined: "failed: File not found;
  // the capture is gone". A removed page has a remark of its own only when the capture is not
  // gone, since the words for a gone one already differ with the page.
  std::string note;
  if (r.Failed) {
    note = "failed: " + Html(r.Message);
    if (row.PageThere) note += " (the page is of an earlier run)";
  }
  if (row.Gone) {
    if (!note.empty()) note += "; ";
    note += row.PageThere ? "the capture is gone; its page stays, without search"
                          : "the capture is gone";
  } else if (r.Page && !row.PageThere) {
    if (!note.empty()) note += "; ";
    note += "its page was removed";
  }
  out += "<td>" + note + "</td></tr>\n";
  return out;
}

}  // namespace

// DataFile(1, "s0") is data/g1-s0.js, relative to the index's folder like PagePath. The number in
// the name lets a run write its data beside the last run's without touching it.
std::string DataFile(std::uint64_t generation, const std::string& what) {
  return "data/g" + std::to_string(generation) + "-" + what + ".js";
}

std::string IndexPageHtml(const TIndexView& view) {
  std::uint64_t lines = 0, fights = 0, kills = 0, deaths = 0;
  std::int64_t experience = 0, coins = 0;
  // The head of the page counts all rows, the table's foot only those with a page: of three
  // sessions with one that never converted, the head says 3 and the foot 2.
  std::size_t counted = 0;
  for (const TIndexRow& row : view.Rows) {
    const TSessionRecord& r = *row.Record;
    if (!r.Page) continue;
    ++counted;
    lines += r.Lines;
    fights += r.Fights;
    kills += r.Kills;
    deaths += r.Deaths;
    experience += r.Experience;
    coins += r.Coins;
  }
  const std::size_t n = view.Rows.size();
  std::string out =
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
      "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=generator content=tavrix2html>\n<title>Sessions (" +
      std::to_string(n) + ")</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<header>\n<h1>Sessions</h1>\n<p>" + std::to_string(n) +
         (n == 1 ? " session" : " sessions") + ", " + Grouped(static_cast<std::int64_t>(fights)) +
         " fights, " + Grouped(experience) + " experience, " +
         Grouped(static_cast<std::int64_t>(deaths)) + " deaths.</p>\n</header>\n<main>\n";
  out +=
      "<section aria-labelledby=search-h>\n<h2 id=search-h>Search</h2>\n"
      "<form id=search>\n"
      "<label>Words <input id=q type=search size=28></label>\n"
      "<label>Player <input id=player list=players size=14></label>\n"
      "<label>Monster <input id=monster list=monsters size=14></label>\n"
      "<label>HP under <input id=hp type=number min=1></label>\n"
      "<label><span>Deaths</span><input id=deaths type=checkbox></label>\n"
      "<button type=submit>Search</button>\n</form>\n";
  // The names the filters offer.
  std::map<std::string, int> players, monsters;
  // The maps serve as sorted sets: a player of ten sessions is offered once. The names are escaped
  // before they become keys, so the loops below write them as they are.
  for (const TIndexRow& row : view.Rows) {
    for (const auto& p : row.Record->Players) players[Html(p.Name)] = 0;
    for (const auto& m : row.Record->Monsters) monsters[Html(m.Name)] = 0;
  }
  out += "<datalist id=players>";
  for (const auto& [name, _] : players) out += "<option value=\"" + name + "\">";
  out += "</datalist>\n<datalist id=monsters>";
  for (const auto& [name, _] : monsters) out += "<option value=\"" + name + "\">";
  out +=
      "</datalist>\n<p id=status role=status>Words are found whole, without regard to case, "
      "on one line; each filter narrows the sessions.</p>\n"
      "<noscript><p>The search needs JavaScript.</p></noscript>\n"
      "<ol id=results></ol>\n</section>\n";
  out +=
      "<section aria-labelledby=sessions-h>\n<h2 id=sessions-h>Sessions</h2>\n"
      "<div class=wide>\n<table id=sessions>\n<thead><tr>";
  // Row and the table's foot write their cells in this order and number, so a column added here
  // needs a cell in both, and in Row's empty branch too.
  static constexpr const char* kColumns[] = {"Date",       "Session",    "Lines",      "Fights",
                                             "Experience", "Per hour",   "Kills",      "Coins",
                                             "Deaths",     "Top damage", "Best fight", "Note"};
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    out += "<th scope=col";
    if (i == 0) out += " aria-sort=descending";
    out += i + 1 < std::size(kColumns)
               ? "><button type=button>" + std::string(kColumns[i]) + "</button></th>"
               : ">" + std::string(kColumns[i]) + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  // The newest first.
  for (std::size_t i = n; i-- > 0;) out += Row(view.Rows[i]);
  out += "</tbody>\n<tfoot><tr><th scope=row>All</th><td>" + std::to_string(counted) +
         (counted == 1 ? " session" : " sessions") + "</td>";
  out += NumberCell(static_cast<std::int64_t>(lines));
  out += NumberCell(static_cast<std::int64_t>(fights));
  out += NumberCell(experience);
  // Rates of different sessions do not add up, so Per hour has no total.
  out += "<td></td>";
  out += NumberCell(static_cast<std::int64_t>(kills));
  out += NumberCell(coins);
  out += NumberCell(static_cast<std::int64_t>(deaths));
  out += "<td></td><td></td><td></td></tr></tfoot>\n</table>\n</div>\n</section>\n";
  out += Trends(view);
  // The scripts stand at the end, when the elements above them exist, and run in this order: the
  // sessions script is a call of tavrixIndex, which must be defined by then.
  out += "</main>\n<script src=\"" + DataFile(view.Generation, "index") + "\"></script>\n";
  out += "<script src=\"" + DataFile(view.Generation, "sessions") + "\"></script>\n";
  out += "</body>\n</html>\n";
  return out;
}

// The data is the argument of a call, and not bare JSON, so that a script element can load it. The
// sessions come in the view's order, the reverse of the table's.
std::string SessionsScript(const TIndexView& view) {
  std::string out = "tavrixIndex({\"shards\":" + std::to_string(view.Shards) +
                    ",\"generation\":" + std::to_string(view.Generation) + ",\"sessions\":[\n";
  for (std::size_t i = 0; i < view.Rows.size(); ++i) {
    const TIndexRow& row = view.Rows[i];
    const TSessionRecord& r = *row.Record;
    if (i > 0) out += ",\n";
    out += "{\"name\":";
    Json(out, row.Shown);
    out += ",\"date\":";
    AppendJsonString(out, r.Date);
    out += ",\"page\":";
    if (row.PageThere) {
      AppendJsonString(out, PagePath(r));
    } else {
      out += "null";
    }
    out += ",\"players\":[";
    for (std::size_t k = 0; k < r.Players.size(); ++k) {
      if (k > 0) out += ',';
      Json(out, r.Players[k].Name);
    }
    // Line numbers each less the one before, and the names of the deaths by their place in
    // the session's list of names: a thousand sessions' worth loads at once.
    auto lines = [&out](const std::vector<std::uint64_t>& numbers) {
      out += '[';
      // Starting from 0, the first number is written whole: 120, 125, 140 become 120, 5, 15. The
      // numbers must not descend, as an unsigned difference would wrap round to a huge one.
      std::uint64_t last = 0;
      for (std::size_t j = 0; j < numbers.size(); ++j) {
        if (j > 0) out += ',';
        out += std::to_string(numbers[j] - last);
        last = numbers[j];
      }
      out += ']';
    };
    out += "],\"monsters\":[";
    for (std::size_t k = 0; k < r.Monsters.size(); ++k) {
      if (k > 0) out += ',';
      out += '[';
      Json(out, r.Monsters[k].Name);
      out += ',' + std::to_string(r.Monsters[k].Fights) + ',' +
             std::to_string(r.Monsters[k].FirstLine) + ']';
    }
    std::vector<std::string> names;
    std::map<std::string, std::size_t> place;
    auto nameOf = [&](const std::string& name) -> std::string {
      // An empty name takes no place in the list; -1 cannot be mistaken for one, as places count
      // from 0.
      if (name.empty()) return "-1";
      const auto [at, added] = place.try_emplace(name, names.size());
      if (added) names.push_back(name);
      return std::to_string(at->second);
    };
    std::vector<std::uint64_t> deathLines;
    std::string parties;
    for (const auto& d : r.DeathLines) {
      deathLines.push_back(d.Line);
      // Two places for each death, the dead and then the killer. With the names Mira, ogre,
      // Korrin, the parties 0,1,2,1 say that the ogre killed Mira and then Korrin.
      parties += (parties.empty() ? "" : ",") + nameOf(d.Dead) + "," + nameOf(d.Killer);
    }
    out += "],\"deaths\":";
    lines(deathLines);
    out += ",\"parties\":[" + parties + "],\"names\":[";
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k > 0) out += ',';
      Json(out, names[k]);
    }
    std::vector<std::uint64_t> lowLines;
    std::string points;
    // The lows and hp lists run side by side: the hit points at a place belong to the line at the
    // same place.
    for (const auto& low : r.Lows) {
      lowLines.push_back(low.Line);
      points += (points.empty() ? "" : ",") + std::to_string(low.Hp);
    }
    out += "],\"lows\":";
    lines(lowLines);
    out += ",\"hp\":[" + points + "]";
    out += "}";
  }
  out += "]});\n";
  return out;
}

}  // namespace tavrix
