#!/usr/bin/env python3
"""Checks session reports against what else the same run says.

For each capture the program is run three times (the capture is only read; everything it
writes goes to a temporary folder): with a JSON report, with a CSV report, and with a JSON
report and --no-damage. Then:

  - each JSON report is valid under the JSON Schema the package ships;
  - its players' figures are those of the damage summary table of the run's document;
  - for every player, the counts of the fights plus those outside fights give the whole
    capture's; every percentage and average agrees with the counts it comes from; the
    session's figures agree with its fights;
  - of the combat analysis: each player's abilities and targets add up to its total damage,
    the sources of the damage it took to its damage taken; its heals, killing blows and deaths
    to those the lists of heals and deaths give it; the killers' killing blows to the deaths that
    name a killer;
  - the CSV report holds the same figures as the JSON one: a row per player per fight and one
    per player for the whole capture, then the tables of the session, the coins and the analysis;
  - its hit points are those of the capture's prompt lines, as the run's --explain reads the
    lines, every one and in order.

  check.py PROGRAM SCHEMA --fixtures DIR    every fixture of DIR (a folder with capture.txt and
                                            its rule files), every expected .report.json there,
                                            and awkward captures made here
  check.py PROGRAM SCHEMA [--rules DIR] CAPTURE...
"""
import csv
import datetime
import io
import json
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

import jsonschema

COUNTS = [
    "hits", "hits_glanced", "crits", "misses", "misses_dodged", "surprise_attacks", "spell_hits",
    "specials", "hit_damage", "crit_damage", "surprise_damage", "spell_damage", "special_damage",
    "total_damage", "damage_taken", "times_struck", "times_missed", "times_dodged",
]
COMBAT = [
    "healing_done", "heals_cast", "healing_received", "heals_received", "killing_blows", "deaths",
]
DERIVED = [
    "attacks", "hit_percent", "crit_percent", "miss_percent", "hit_average", "crit_average",
    "spell_average", "defences", "ac_percent", "dodge_percent",
]
# The summary table's columns after the name, by the report's names.
SUMMARY_COLUMNS = [
    "hit_percent", "crit_percent", "miss_percent", "hit_damage", "hit_average", "crit_damage",
    "crit_average", "spell_damage", "spell_average", "ac_percent", "dodge_percent",
    "damage_taken", "total_damage",
]


class Problems:
    def __init__(self):
        self.items = []
        self.checked = 0

    def add(self, where, what):
        self.items.append(f"{where}: {what}")


def rounded(x):
    """x rounded to the nearest integer, halves to the even one."""
    q, r = divmod(x.numerator, x.denominator)
    if 2 * r > x.denominator or (2 * r == x.denominator and q % 2):
        q += 1
    return q


def derived(p):
    """The summary's percentages and averages of a player's counts."""
    d = dict.fromkeys(DERIVED, 0)
    if p["hits"] > 0 or p["crits"] > 0 or p["misses"] > 0:
        d["attacks"] = p["hits"] + p["crits"] + p["misses"]
        d["hit_percent"] = rounded(Fraction(100 * p["hits"], d["attacks"]))
        d["crit_percent"] = rounded(Fraction(100 * p["crits"], d["attacks"]))
        d["miss_percent"] = 100 - d["hit_percent"] - d["crit_percent"]
    if p["hits"] > 0:
        d["hit_average"] = rounded(Fraction(p["hit_damage"], p["hits"]))
    if p["crits"] > 0:
        d["crit_average"] = rounded(Fraction(p["crit_damage"], p["crits"]))
    if p["spell_hits"] > 0:
        d["spell_average"] = rounded(Fraction(p["spell_damage"], p["spell_hits"]))
    if p["times_struck"] > 0 or p["times_missed"] > 0 or p["times_dodged"] > 0:
        d["defences"] = p["times_struck"] + p["times_missed"] + p["times_dodged"]
        d["ac_percent"] = rounded(Fraction(100 * p["times_missed"], d["defences"]))
        d["dodge_percent"] = rounded(Fraction(100 * p["times_dodged"], d["defences"]))
    return d


def decoded(raw):
    """Game text as the report writes it: UTF-8 when it is, else CP437; control characters
    but TAB left out."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp437")
    return "".join(c for c in text if c == "\t" or not (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F))


def summary_table(document):
    """The rows of the damage summary at the end of a classic HTML document, and its grand
    total; None when the document has no summary."""
    at = document.rfind(b"Tavrix 2 Html Version")
    if at < 0:
        return None
    table = document[at:]
    rows = []
    for row in re.findall(rb'<TR ALIGN="center">(.*?)</TR>', table, re.S):
        if b"#2DAAB7" in row:
            continue  # the header row
        cells = re.findall(rb"<FONT[^>]*>(.*?)</FONT>", row, re.S)
        rows.append((decoded(cells[0]), [int(c) for c in cells[1:]]))
    total = re.search(rb"Grand Total</FONT></TD><TD[^>]*><FONT[^>]*><B><center>(-?\d+)", table)
    return rows, int(total.group(1))


def check_figures(problems, where, players):
    for p in players:
        want = derived(p)
        for key in DERIVED:
            if p[key] != want[key]:
                problems.add(where, f"{p['name']}: {key} {p[key]}, its counts give {want[key]}")


def check_json(problems, where, report, validator, document=None):
    problems.checked += 1
    errors = sorted(validator.iter_errors(report), key=lambda e: list(e.path))
    for error in errors[:5]:
        problems.add(where, f"schema: {error.message} at {list(error.path)}")
    if errors:
        return
    session, fights = report["session"], report["fights"]
    if session["fights"] != len(fights):
        problems.add(where, f"session.fights {session['fights']}, {len(fights)} fights")
    if session["experience_in_fights"] != sum(f["experience"] for f in fights):
        problems.add(where, "experience_in_fights is not the sum of the fights' experience")
    if session["kills_in_fights"] != sum(f["kills"] for f in fights):
        problems.add(where, "kills_in_fights is not the sum of the fights' kills")
    if session["experience_in_fights"] > session["experience"]:
        problems.add(where, "more experience in fights than in the session")
    # Of an excerpt, the fights keep their numbers in the capture and lie within its parts, whose
    # lines are the session's.
    parts = report.get("excerpt", {}).get("parts")
    after, number = 0, 0
    for k, fight in enumerate(fights, 1):
        numbered = fight["number"] > number if parts is not None else fight["number"] == k
        if not numbered or not after < fight["first_line"] <= fight["last_line"]:
            problems.add(where, f"fight {k}: numbered {fight['number']}, lines "
                                f"{fight['first_line']}-{fight['last_line']} after line {after}")
        if parts and not any(p["first_line"] <= fight["first_line"] and
                             fight["last_line"] <= p["last_line"] for p in parts):
            problems.add(where, f"fight {fight['number']} lies outside the excerpt's parts")
        after, number = fight["last_line"], fight["number"]
    if parts:
        shown = sum(p["last_line"] - p["first_line"] + 1 for p in parts)
        if shown != session["lines"]:
            problems.add(where, f"session.lines {session['lines']}, the parts hold {shown}")
    elif after > session["lines"]:
        problems.add(where, f"a fight ends at line {after} of {session['lines']}")
    check_times(problems, where, report)
    if not report["damage_counted"]:
        return

    # The whole capture is the fights and what lies outside them, count by count.
    whole = {p["name"]: p for p in report["players"]}
    counts = COUNTS + COMBAT
    sums = {name: dict.fromkeys(counts, 0) for name in whole}
    for part in [f["players"] for f in fights] + [report["outside_fights"]]:
        for p in part:
            if p["name"] not in sums:
                problems.add(where, f"{p['name']} has figures in a part but not in the capture")
                continue
            for key in counts:
                sums[p["name"]][key] += p[key]
    check_analysis(problems, where, report)
    for name, p in whole.items():
        for key in counts:
            if sums[name][key] != p[key]:
                problems.add(where, f"{name}: {key} of the fights and outside them "
                                    f"{sums[name][key]}, of the capture {p[key]}")
    check_figures(problems, where, report["players"])
    check_figures(problems, where, report["outside_fights"])
    for fight in fights:
        check_figures(problems, f"{where} fight {fight['number']}", fight["players"])

    # The summary table of the document holds the same players with the same figures.
    if document is None:
        return
    table = summary_table(document)
    if table is None:
        problems.add(where, "the document has no damage summary")
        return
    rows, grand = table
    listed = set()
    for name, values in rows:
        p = whole.get(name)
        if p is None:
            problems.add(where, f"{name} is in the summary table, not in the report")
            continue
        listed.add(name)
        got = [p[key] for key in SUMMARY_COLUMNS]
        if got != values:
            problems.add(where, f"{name}: the report gives {got}, the summary table {values}")
    if grand != sum(whole[name]["total_damage"] for name in listed):
        problems.add(where, f"grand total {grand} is not the listed players' total damage")
    order = [name for name, _ in rows]
    if order != [p["name"] for p in report["players"] if p["name"] in listed]:
        problems.add(where, "the players are not in the summary's order")
    for name, p in whole.items():
        # The summary lists every player but those far below zero.
        if name not in listed and p["total_damage"] >= -500:
            problems.add(where, f"{name} is missing from the summary table")


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def check_times(problems, where, report):
    """The times a follower kept: each fight's length is that of its times, in line order, and
    its rates are of its players' damage over it; the rate observed is of its experience."""
    last = None
    for fight in report["fights"]:
        if "seconds" not in fight:
            continue
        start, end = utc(fight["started_at"]), utc(fight["ended_at"])
        if end - start != fight["seconds"] or (last is not None and start < last):
            problems.add(where, f"fight {fight['number']}: {fight['started_at']} to "
                                f"{fight['ended_at']} is not {fight['seconds']} s after {last}")
        last = end
        if not report["damage_counted"]:
            continue
        want = [[p["name"], p["total_damage"],
                 rounded(Fraction(p["total_damage"] * 60, max(fight["seconds"], 1)))]
                for p in fight["players"]]
        got = [[r["name"], r["damage"], r["damage_per_minute"]] for r in fight["damage_per_minute"]]
        if got != want:
            problems.add(where, f"fight {fight['number']}: damage per minute {got}, not {want}")
    s = report["session"]
    if s.get("experience_per_hour_observed") is not None and s[
            "experience_per_hour_observed"] != rounded(
                Fraction(s["experience_observed"] * 3600, s["observed_seconds"])):
        problems.add(where, "experience_per_hour_observed is not of experience_observed")
    if s.get("experience_observed", 0) > s["experience"]:
        problems.add(where, "more experience observed than in the session")


def check_analysis(problems, where, report):
    """The combat analysis adds up: within each player, and between its lists."""
    fights, session = report["fights"], report["session"]
    deaths = [d for f in fights for d in f["deaths"]] + report["deaths_outside_fights"]
    if session["deaths"] != len(deaths):
        problems.add(where, f"session.deaths {session['deaths']}, the lists hold {len(deaths)}")
    named = [d for d in deaths if d["killer"] is not None]
    if session["deaths_with_killer"] != len(named):
        problems.add(where, f"deaths_with_killer {session['deaths_with_killer']}, {len(named)}")
    if sum(k["killing_blows"] for k in report["killers"]) != len(named):
        problems.add(where, "the killers' killing blows are not the deaths that name a killer")
    heals = report["heals"]
    if session["heals"] != sum(h["casts"] for h in heals) or session["healing"] != sum(
            h["healing"] for h in heals):
        problems.add(where, "session.heals and healing are not those of the heals")
    if any(casts < 0 or healing < 0 for casts, healing in
           heals_outside_fights(fights, report).values()):
        problems.add(where, "a fight has heals the capture's do not hold")
    for p in report["players"]:
        name = p["name"]
        for key, total in (("abilities", "total_damage"), ("targets", "total_damage"),
                           ("damage_taken_from", "damage_taken")):
            if sum(x["damage"] for x in p[key]) != p[total]:
                problems.add(where, f"{name}: the damage of its {key} is not its {total}")
        want = {
            "healing_done": sum(h["healing"] for h in heals if h["healer"] == name),
            "heals_cast": sum(h["casts"] for h in heals if h["healer"] == name),
            "healing_received": sum(h["healing"] for h in heals if h["target"] == name),
            "heals_received": sum(h["casts"] for h in heals if h["target"] == name),
            "killing_blows": sum(d["killer"] == name for d in deaths),
            "deaths": sum(d["name"] == name for d in deaths),
        }
        for key, value in want.items():
            if p[key] != value:
                problems.add(where, f"{name}: {key} {p[key]}, the lists give {value}")
        for a in p["abilities"]:
            if a["uses"] < a["hits"] + a["misses"] or a["crits"] > a["hits"] or a["average"] != (
                    rounded(Fraction(a["damage"], a["hits"])) if a["hits"] else 0):
                problems.add(where, f"{name}: ability {a}")


def heals_outside_fights(fights, report):
    """Of each healer, target and spell, the capture's heals less its fights': what lies
    outside fights, which no count may fall below."""
    key = lambda h: (h["healer"], h["target"], h["spell"])
    left = {key(h): [h["casts"], h["healing"]] for h in report["heals"]}
    for h in (h for f in fights for h in f["heals"]):
        rest = left.setdefault(key(h), [0, 0])
        rest[0] -= h["casts"]
        rest[1] -= h["healing"]
    return left


def csv_tables(rows):
    """The tables after the players', in order: each an empty row, a header led by "table",
    and its rows; the header less its first field, and the rows as they are."""
    tables, at = [], 0
    while at < len(rows):
        if rows[at] != [] or at + 1 >= len(rows) or rows[at + 1][:1] != ["table"]:
            return tables + [(None, rows[at:])]  # not a table: shown as it is
        header, at = rows[at + 1][1:], at + 2
        body = []
        while at < len(rows) and rows[at]:
            body.append(rows[at])
            at += 1
        tables.append((header, body))
    return tables


def check_csv(problems, where, text, report):
    problems.checked += 1
    if "\r\n" not in text or text.replace("\r\n", "").count("\n"):
        problems.add(where, "CSV lines do not end with CR LF")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    header = ["scope", "fight", "first_line", "last_line", "ended_by", "experience", "kills",
              "player"] + COUNTS + DERIVED
    if rows[0] != header:
        problems.add(where, f"CSV header {rows[0]}")
        return
    want = []
    for fight in report["fights"]:
        part = ["fight", str(fight["number"]), str(fight["first_line"]), str(fight["last_line"]),
                fight["ended_by"], str(fight["experience"]), str(fight["kills"])]
        want += [part + [p["name"]] + [str(p[k]) for k in COUNTS + DERIVED]
                 for p in fight["players"]] or [part + [""] * (1 + len(COUNTS + DERIVED))]
    s = report["session"]
    lines = ["1", str(s["lines"])] if s["lines"] else ["", ""]
    part = ["capture", ""] + lines + ["", str(s["experience"]), str(s["kills"])]
    want += [part + [p["name"]] + [str(p[k]) for k in COUNTS + DERIVED]
             for p in report["players"]] or [part + [""] * (1 + len(COUNTS + DERIVED))]
    first = rows.index([]) if [] in rows else len(rows)
    if rows[1:first] != want:
        for got, expected in zip(rows[1:first] + [None] * len(want), want + [None] * len(rows)):
            if got != expected:
                problems.add(where, f"CSV row {got}, the JSON report gives {expected}")
                break
    tables = csv_tables(rows[first:])
    text = lambda v: "" if v is None else str(v)
    analysed = "deaths" in s
    want_tables = {
        "session": [[text(s.get(k)) for k in (
            "lines", "fights", "experience", "experience_in_fights", "experience_per_fight",
            "duration_minutes", "experience_per_hour", "kills", "kills_in_fights",
            "unread_experience_lines", "unread_coin_lines", "deaths", "deaths_with_killer",
            "heals", "healing")]],
        "coins": [[c["name"], str(c["amount"]), str(c["pickups"])] for c in s["coins"]],
    }
    if analysed:
        party = lambda name, kind: [text(name), kind]
        want_tables["combat"] = [
            [scope, fight, p["name"]] + [str(p[k]) for k in COMBAT]
            for scope, fight, players in
            [("fight", str(f["number"]), f["players"]) for f in report["fights"]] +
            [("outside_fights", "", report["outside_fights"]), ("capture", "", report["players"])]
            for p in players]
        heal_row = lambda scope, fight, h: [scope, fight] + party(h["healer"], h["healer_kind"]) + \
            party(h["target"], h["target_kind"]) + [h["spell"], str(h["casts"]), str(h["healing"])]
        want_tables["heals"] = [heal_row("fight", str(f["number"]), h)
                                for f in report["fights"] for h in f["heals"]] + [
                                    heal_row("capture", "", h) for h in report["heals"]]
        death_row = lambda fight, d: [fight, str(d["line"])] + party(d["name"], d["kind"]) + \
            party(d["killer"], d["killer_kind"])
        want_tables["deaths"] = [death_row(str(f["number"]), d) for f in report["fights"]
                                 for d in f["deaths"]] + [
                                     death_row("", d) for d in report["deaths_outside_fights"]]
        want_tables["killers"] = [party(k["name"], k["kind"]) + [str(k["killing_blows"])]
                                  for k in report["killers"]]
        want_tables["monsters"] = [
            [str(f["number"]), m["name"], m["kind"]] + [str(m[k]) for k in (
                "damage_taken", "times_struck", "damage_dealt", "deaths")]
            for f in report["fights"] for m in f["monsters"]]
        want_tables["abilities"] = [
            [p["name"], a["name"]] + [str(a[k]) for k in (
                "uses", "hits", "crits", "misses", "damage", "average", "best")]
            for p in report["players"] for a in p["abilities"]]
        for key in ("targets", "damage_taken_from"):
            want_tables[key] = [[p["name"]] + party(x["name"], x["kind"]) +
                                [str(x["times"]), str(x["damage"])]
                                for p in report["players"] for x in p[key]]
    timed = [f for f in report["fights"] if "seconds" in f]
    if "observed_seconds" in s or timed:
        want_tables["observed"] = [[text(s.get(k)) for k in (
            "observed_seconds", "experience_observed", "experience_per_hour_observed")]]
        want_tables["fight_times"] = [[str(f["number"]), f["started_at"], f["ended_at"],
                                       str(f["seconds"])] for f in timed]
        if report["damage_counted"]:
            want_tables["damage_per_minute"] = [
                [str(f["number"]), r["name"], str(r["damage"]), text(r["damage_per_minute"])]
                for f in timed for r in f["damage_per_minute"]]
    if len(tables) != len(want_tables):
        problems.add(where, f"CSV has {len(tables)} tables after the players', the JSON report "
                            f"gives {len(want_tables)}")
    for (header, got), (name, body) in zip(tables, want_tables.items()):
        if got != [[name] + row for row in body] or header is None or len(header) != len(
                body[0] if body else header):
            problems.add(where, f"CSV table {name}: {header} {got[:3]}, the JSON report gives "
                                f"{body[:3]}")


PROMPT = re.compile(r"\[HP=(-?[0-9]+)((?:/[A-Za-z]+=[0-9]+)*) *(?:\([A-Za-z]+\) *)?\]")


def explained_lines(text):
    """The lines as --explain writes them (its last field), unescaped, by line number."""
    named = {b"\\": b"\\", b"t": b"\t", b"r": b"\r", b"n": b"\n"}

    def unescape(field):
        return re.sub(rb"\\(\\|t|r|n|[0-7]{3})", lambda m: named.get(m.group(1)) or bytes(
            [int(m.group(1), 8)]), field)

    lines = {}
    for row in text.split(b"\n")[1:]:
        if row:
            fields = row.split(b"\t", 5)
            lines[int(fields[0])] = unescape(fields[5])
    return lines


def check_prompts(problems, where, report, lines):
    """The report's hit points against the prompts found here in the lines of --explain."""
    want = []
    for number, line in sorted(lines.items()):
        m = PROMPT.match(line.decode("latin-1"))
        if not m or abs(int(m.group(1))) >= 2 ** 63:
            continue
        figures = re.findall(r"/([A-Za-z]+)=([0-9]+)", m.group(2))
        if any(int(v) >= 2 ** 63 for _, v in figures):
            continue
        point = {"line": number, "hp": int(m.group(1))}
        mana = [int(v) for name, v in figures if name == "MA"]
        if mana:
            point["ma"] = mana[-1]
        want.append(point)
    got = report.get("hit_points", [])
    if got != want:
        for g, w in zip(got + [None] * len(want), want + [None] * len(got)):
            if g != w:
                problems.add(where, f"hit points {g}, the capture's prompts give {w}")
                break


def run(program, args, work):
    result = subprocess.run([program] + args, capture_output=True, cwd=work)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(
        errors="replace")


def check_capture(problems, program, validator, capture, rules, name):
    capture = os.path.abspath(capture)
    with tempfile.TemporaryDirectory() as work:
        doc = os.path.join(work, "doc.html")
        rule_args = ["--rules", os.path.abspath(rules)] if rules else []
        reports = {}
        for form, extra in (("json", []), ("csv", []), ("nodamage", ["--no-damage"])):
            fmt = "csv" if form == "csv" else "json"
            out = os.path.join(work, form + ".html")
            status, printed, err = run(program, rule_args + extra + [
                "--report", fmt, "-o", out, capture], work)
            report = f"{out}.report.{fmt}"
            if status != 0 or printed.split("\n")[:2] != [out, report]:
                problems.add(name, f"{form}: exit status {status}, printed {printed!r}, {err!r}")
                return
            with open(report, "rb") as f:
                reports[form] = f.read()
            if form == "json":
                os.replace(out, doc)
        with open(doc, "rb") as f:
            document = f.read()
        report = json.loads(reports["json"])
        check_json(problems, name, report, validator, document)
        explained = subprocess.run([program] + rule_args + ["--explain", capture],
                                   capture_output=True, cwd=work).stdout
        check_prompts(problems, name, report, explained_lines(explained))
        check_json(problems, name + " (--no-damage)", json.loads(reports["nodamage"]), validator)
        check_csv(problems, name + " (csv)", reports["csv"].decode("utf-8"), report)
        problems.totals.append((name, report))

        # Excerpts: the last fight, whose figures are the whole report's of it, and the capture
        # from its second line on.
        excerpts = []
        if report["fights"]:
            excerpts.append(["--fight", "last"])
        if report["session"]["lines"] >= 2:
            excerpts.append(["--lines", "2-"])
        for extra in excerpts:
            out = os.path.join(work, "excerpt.html")
            status, printed, err = run(program, rule_args + extra + [
                "--report", "json", "-o", out, capture], work)
            where = f"{name} ({' '.join(extra)})"
            if status != 0:
                problems.add(where, f"exit status {status}, {err!r}")
                continue
            with open(out + ".report.json", "rb") as f:
                part = json.loads(f.read())
            with open(out, "rb") as f:
                check_json(problems, where, part, validator, f.read())
            if extra[0] == "--fight" and part["fights"] != report["fights"][-1:]:
                problems.add(where, "the fight's figures are not those of the whole report")


# Awkward captures: each must convert, with a valid report whose sums hold.
def awkward_captures():
    fight = ["*Combat Engaged*", "Korrin slashes the goblin for 12 damage!",
             "The goblin bites you for 4 damage!", "You gain 100 experience.", "*Combat Off*"]
    many = []
    for k in range(10000):
        many += ["*Combat Engaged*", f"Korrin slashes the goblin for {k % 50} damage!",
                 f"You gain {k} experience.", "*Combat Off*" if k % 3 else "",
                 f"You picked up {k} copper farthings"]
    return {
        "two-engaged": ["*Combat Engaged*", "*Combat Engaged*"] + fight[1:],
        "off-first": ["*Combat Off*", "Korrin slashes the goblin for 3 damage!"] + fight,
        "ends-in-fight": fight[:-1],
        "cut-lines": fight[:3] + ["You gain 400 ex", "*Combat O", "You picked up 15",
                                  "You picked up 15 cop"],
        "past-64-bits": ["*Combat Engaged*", "You gain 99999999999999999999 experience.",
                         "You gain 9223372036854775807 experience.",
                         "You gain 9223372036854775807 experience.",
                         "You picked up 18446744073709551616 copper farthings",
                         "Korrin slashes the goblin for 99999999999999999999 damage!"],
        "10000-fights": many,
        "prompts": ["[HP=48/MA=20]:", "[HP=52 (Resting) ]:par", "[HP=35/MA=22]: (Resting) par",
                    "[HP=45", "[HP=42/MA=29", "[HP=9par", "[HP=338/KAI=28]:bs", "[HP=-4]:",
                    "[HP=99999999999999999999]:", " [HP=40]:", "Bob telepaths: {HP=5/9}"] + fight,
        "empty": [],
    }


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, schema_path = os.path.abspath(argv[1]), argv[2]
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    problems = Problems()
    problems.totals = []
    args = argv[3:]
    if args and args[0] == "--fixtures":
        fixtures = args[1]
        for entry in sorted(os.listdir(fixtures)):
            folder = os.path.join(fixtures, entry)
            if not os.path.isfile(os.path.join(folder, "capture.txt")):
                continue
            check_capture(problems, program, validator, os.path.join(folder, "capture.txt"),
                          folder, entry)
            for expected in sorted(os.listdir(folder)):
                if expected.endswith(".report.json"):
                    with open(os.path.join(folder, expected)) as f:
                        check_json(problems, f"{entry}/{expected}", json.load(f), validator)
        rules = os.path.join(fixtures, "report")
        with tempfile.TemporaryDirectory() as work:
            for name, lines in awkward_captures().items():
                capture = os.path.join(work, name + ".txt")
                with open(capture, "wb") as f:
                    f.write("".join(line + "\r\n" for line in lines).encode())
                check_capture(problems, program, validator, capture, rules, name)
    else:
        rules = None
        if args[:1] == ["--rules"]:
            rules, args = args[1], args[2:]
        for capture in args:
            check_capture(problems, program, validator, capture, rules, capture)
            name, report = problems.totals[-1] if problems.totals else (capture, None)
            if report and name == capture:
                s = report["session"]
                print(f"{os.path.basename(capture)}: {s['lines']} lines, {s['fights']} fights, "
                      f"{len(report['players'])} players, {s['experience']} experience, "
                      f"{s['kills']} kills, {len(s['coins'])} coin names, total damage "
                      f"{sum(p['total_damage'] for p in report['players'])}")
    for item in problems.items:
        print("FAIL", item)
    print(f"report: {problems.checked} reports checked, {len(problems.items)} problems")
    return 1 if problems.items or problems.checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
