#!/usr/bin/env python3
"""Reads the page's charts back and checks what they draw against the session report of the
same run.

    charts.py PROGRAM FIXTURE_DIR

Converts FIXTURE_DIR/capture.txt with its rules into a page and a JSON report (in a temporary
folder), then reads the two SVG charts as a reader would, by their axes: each value axis's tick
labels and their heights give the scale, the line axis's labels and their places give where each
line lies. Damage per fight: one bar per fight, linked to the fight's row in the table of the fights (whose
anchor is F and its number), made of one piece per player who dealt damage in it (the legend
says whose colour is whose), each piece as tall as that damage and standing on the one below it,
the first on the zero line; the chart of a narrow screen the same, of the 10 fights of the most
damage. Hit points: a point per prompt at its line and its hit points, the mana line through the
prompts that show mana, the fights shaded from their first line to their last, and the lowest
point marked and linked.

Then a capture of many prompts, made here, whose mana dips where the hit points do not: the chart
draws only some of its prompts, and the lowest and highest hit points and mana it draws, and those
of the table of its numbers, are the report's.
"""
import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


class Elements(html.parser.HTMLParser):
    """Every element's tag, attributes, the text inside it, and the chain of elements it is in."""

    VOID = {"meta", "input", "br", "img", "link", "hr", "wbr", "col", "source"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.open = []

    # Elements whose end tag the page leaves out: a new one ends the one before, within its list,
    # table or row.
    IMPLIED = {"li": ({"li"}, {"ul", "ol"}), "tr": ({"tr", "td", "th"}, {"table"}),
               "td": ({"td", "th"}, {"tr"}), "th": ({"td", "th"}, {"tr"})}

    def handle_starttag(self, tag, attrs):
        if tag in self.IMPLIED:
            ends, scope = self.IMPLIED[tag]
            end = None
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i]["tag"] in scope:
                    break
                if self.open[i]["tag"] in ends:
                    end = i
            if end is not None:
                del self.open[end:]
        element = {"tag": tag, "attrs": dict(attrs), "text": "", "parents": list(self.open)}
        self.elements.append(element)
        if tag not in self.VOID:
            self.open.append(element)

    def handle_startendtag(self, tag, attrs):
        self.elements.append(
            {"tag": tag, "attrs": dict(attrs), "text": "", "parents": list(self.open)})

    def handle_endtag(self, tag):
        # HTML closes what the page leaves open (li, tr, td): pop up to the element named.
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i]["tag"] == tag:
                del self.open[i:]
                return

    def handle_data(self, data):
        for element in self.open:
            element["text"] += data


def within(element, tag, **attrs):
    """The nearest element around element with the tag and attributes, or None."""
    for parent in reversed(element["parents"]):
        if parent["tag"] == tag and all(parent["attrs"].get(k) == v for k, v in attrs.items()):
            return parent
    return None


def classes(element):
    return element["attrs"].get("class", "").split()


def tick_value(label):
    """A tick label's value: digits, shortened from 10,000 on ("12.5k", "2M")."""
    m = re.fullmatch(r"(-?[0-9.]+)([kMGTPEZY]?)", label.strip())
    assert m, f"not a tick label: {label!r}"
    return float(m.group(1)) * 1000 ** ("kMGTPEZY".index(m.group(2)) + 1 if m.group(2) else 0)


def scale(pairs, what):
    """The linear map from values to places that the ticks (value, place) follow, checked."""
    check(len(pairs) >= 2, f"{what}: {len(pairs)} ticks")
    (v0, p0), (v1, p1) = pairs[0], pairs[-1]
    per = (p1 - p0) / (v1 - v0)
    for v, p in pairs:
        check(abs(p0 + (v - v0) * per - p) < 0.06, f"{what}: tick {v} at {p}, off the line")
    return lambda v: p0 + (v - v0) * per, per


def near(a, b, tolerance=0.11):
    return abs(a - b) <= tolerance


def convert(program, rules, capture, work):
    """The page and the JSON report of a capture, converted with the rules of a folder."""
    page_path = os.path.join(work, "page.html")
    subprocess.run(
        [program, "--rules", rules, "--format", "page", "--report", "json", "-o", page_path,
         capture],
        check=True, stdout=subprocess.DEVNULL)
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    with open(page_path + ".report.json", encoding="utf-8") as f:
        report = json.load(f)
    parser = Elements()
    parser.feed(page)
    return parser.elements, report


class Charts:
    """The charts of a page, read back."""

    def __init__(self, elements):
        self.elements = elements
        self.svgs = {e["attrs"].get("aria-labelledby", "").split()[0]: e
                     for e in elements if e["tag"] == "svg"}

    def inside(self, svg, tag, cls=None):
        return [e for e in self.elements if e["tag"] == tag and svg in e["parents"]
                and (cls is None or cls in classes(e) or
                     any(cls in classes(p) for p in e["parents"] if svg in p["parents"]))]

    def value_axis(self, svg, what):
        ticks = sorted((tick_value(t["text"]), float(t["attrs"]["y"]))
                       for t in self.inside(svg, "text", "c-yl"))
        return scale(ticks, what)

    def line_axis(self, svg):
        ticks = sorted((tick_value(t["text"]), float(t["attrs"]["x"]))
                       for t in self.inside(svg, "text", "c-xl"))
        return scale(ticks, "line axis")

    def points(self, svg, cls, x_of, per_line, y_of, per, exact=True):
        """The (line, value) of each point of the polyline of the class; exact: each point on
        its line (a chart of more lines than units has them closer than its coordinates)."""
        lines = [e for e in self.inside(svg, "polyline") if cls in classes(e)]
        check(len(lines) == 1, f"{len(lines)} polylines {cls}")
        points = []
        for pair in lines[0]["attrs"]["points"].split() if lines else []:
            x, y = map(float, pair.split(","))
            line = (x - x_of(0)) / per_line
            check(not exact or near(line, round(line), 0.01),
                  f"{cls}: a point between lines, at {line}")
            points.append((round(line), (y - y_of(0)) / per))
        return points


def check_damage_chart(charts, name, report, most):
    """The bars of a damage chart: of the `most` fights of the most damage, in order."""
    svg = charts.svgs[name]
    y_of, per = charts.value_axis(svg, f"{name}: damage axis")
    zero = y_of(0)
    figure = within(svg, "figure")
    legend = {}
    for swatch in charts.elements:
        if swatch["tag"] == "span" and "c-sw" in classes(swatch) and figure in swatch["parents"]:
            item = within(swatch, "li")
            colour = [c for c in classes(swatch) if c != "c-sw"][0]
            legend[colour] = item["text"].strip()
    fights = {f["number"]: f for f in report["fights"]}
    total = {f["number"]: sum(p["total_damage"] for p in f["players"] if p["total_damage"] > 0)
             for f in report["fights"]}
    chosen = sorted(sorted(total, key=lambda n: (-total[n], n))[:most])
    bars = [a for a in charts.inside(svg, "a") if a["attrs"].get("href", "").startswith("#F")]
    check([int(a["attrs"]["href"][2:]) for a in bars] == chosen,
          f"{name}: bars of fights {[a['attrs']['href'] for a in bars]}, not {chosen}")
    rows = {e["attrs"]["id"] for e in charts.elements if e["tag"] == "tr" and "id" in e["attrs"]}
    last_x = -1
    for a in bars:
        number = int(a["attrs"]["href"][2:])
        fight = fights.get(number)
        check(fight is not None and f"F{number}" in rows,
              f"{name}: a bar links to fight {number}, which has no row")
        if fight is None:
            continue
        dealt = {p["name"]: p["total_damage"] for p in fight["players"] if p["total_damage"] > 0}
        # Each piece a rectangle: "M x y h width v height h -width z".
        rects = []
        for r in charts.elements:
            if r["tag"] == "path" and a in r["parents"]:
                m = re.fullmatch(r"M([-0-9.]+) ([-0-9.]+)h([0-9.]+)v([0-9.]+)h-([0-9.]+)z", r["attrs"]["d"])
                check(m and m.group(3) == m.group(5), f"fight {number}: a piece {r['attrs']['d']}")
                if m:
                    rects.append((classes(r), *map(float, m.groups()[:4])))
        drawn = {}
        bottom = zero
        for cls, x, y, width, height in sorted(rects, key=lambda r: -r[2]):
            check(x > last_x, f"{name}: fight {number}: bars out of order")
            piece = legend.get(cls[0], "?")
            drawn[piece] = height
            check(near(y + height, bottom), f"{name}: fight {number}: {piece}'s piece floats")
            bottom = y
        last_x = max([r[1] for r in rects] + [last_x])
        check(set(drawn) == set(dealt), f"{name}: fight {number}: pieces {drawn}, damage {dealt}")
        for player, damage in dealt.items():
            check(near(drawn.get(player, 0), -damage * per),
                  f"{name}: fight {number}: {player} dealt {damage}, drawn {drawn.get(player)} high")
    return len(bars)


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        elements, report = convert(program, fixture, os.path.join(fixture, "capture.txt"), work)
    charts = Charts(elements)
    check(set(charts.svgs) == {"fights-t", "fights-n-t", "hp-t"}, f"charts {sorted(charts.svgs)}")
    bars = check_damage_chart(charts, "fights-t", report, 60)
    check_damage_chart(charts, "fights-n-t", report, 10)

    # Hit points over the capture.
    svg = charts.svgs["hp-t"]
    y_of, per = charts.value_axis(svg, "hit points axis")
    x_of, per_line = charts.line_axis(svg)
    prompts = report["hit_points"]
    check(len(prompts) == 20, f"the fixture has {len(prompts)} prompts")
    hp = charts.points(svg, "c-hp", x_of, per_line, y_of, per)
    check([p[0] for p in hp] == [p["line"] for p in prompts], "hit points: not a point per prompt")
    for (line, value), p in zip(hp, prompts):
        check(near(value, p["hp"], 0.11 / abs(per)), f"line {line}: {value} drawn, {p['hp']} shown")
    ma = charts.points(svg, "c-ma", x_of, per_line, y_of, per)
    with_mana = [p for p in prompts if "ma" in p]
    check([p[0] for p in ma] == [p["line"] for p in with_mana], "mana: not a point per prompt")
    for (line, value), p in zip(ma, with_mana):
        check(near(value, p["ma"], 0.11 / abs(per)), f"line {line}: mana {value} drawn, {p['ma']} shown")

    lowest = min(prompts, key=lambda p: p["hp"])  # the first of the lowest
    circles = [c for c in charts.inside(svg, "circle") if "c-lo" in classes(c)]
    check(len(circles) == 1, f"{len(circles)} marks")
    for c in circles:
        check(near(float(c.get("attrs")["cx"]), x_of(lowest["line"])) and
              near(float(c["attrs"]["cy"]), y_of(lowest["hp"])), "the mark is not on the lowest point")
        link = within(c, "a")
        check(link is not None and link["attrs"].get("href") == f"#L{lowest['line']}",
              "the mark does not link to the lowest point's line")
        check(link is not None and f"{lowest['hp']}" in link["text"], "the mark's label lacks its value")

    shade = [e for e in charts.inside(svg, "path") if "c-fz" in classes(e)]
    check(len(shade) == 1, f"{len(shade)} shadings")
    spans = re.findall(r"M([-0-9.]+) [-0-9.]+h([-0-9.]+)v[-0-9.]+h[-0-9.]+z", shade[0]["attrs"]["d"] if shade else "")
    check(len(spans) == len(report["fights"]), f"{len(spans)} shaded spans, {len(report['fights'])} fights")
    for (x, w), fight in zip(spans, report["fights"]):
        check(near(float(x), x_of(fight["first_line"])) and
              near(float(x) + float(w), x_of(fight["last_line"]), 0.15),
              f"fight {fight['number']}: shaded from {x} over {w}")

    # Many prompts: the mana dips (to 3, at 251) and peaks (to 90, at 377) where the hit points
    # are neither their stretch's lowest nor its highest.
    lines = []
    for i in range(600):
        health = 60 + (i * 7) % 31
        mana = 3 if i == 251 else 90 if i == 377 else 20 + (i * 13) % 17
        lines.append(f"[HP={health}/MA={mana}]:" if i % 5 else f"[HP={health}]:")
    with tempfile.TemporaryDirectory() as work:
        capture = os.path.join(work, "prompts.txt")
        with open(capture, "w", encoding="ascii", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        elements, many = convert(program, fixture, capture, work)
    charts = Charts(elements)
    svg = charts.svgs["hp-t"]
    y_of, per = charts.value_axis(svg, "hit points axis of many prompts")
    x_of, per_line = charts.line_axis(svg)
    shown = many["hit_points"]
    drawn_hp = [v for _, v in charts.points(svg, "c-hp", x_of, per_line, y_of, per, False)]
    drawn_ma = [v for _, v in charts.points(svg, "c-ma", x_of, per_line, y_of, per, False)]
    check(len(drawn_hp) < len(shown), f"{len(drawn_hp)} of {len(shown)} prompts drawn")
    tolerance = 0.11 / abs(per)
    for what, drawn, values in (("hit points", drawn_hp, [p["hp"] for p in shown]),
                                ("mana", drawn_ma, [p["ma"] for p in shown if "ma" in p])):
        check(drawn and near(min(drawn), min(values), tolerance) and
              near(max(drawn), max(values), tolerance),
              f"{what}: drawn from {min(drawn, default=None)} to {max(drawn, default=None)}, "
              f"shown from {min(values)} to {max(values)}")
    # The table of the chart's numbers: a row a point drawn, line, hit points and mana.
    section = within(svg, "section")
    rows = [e for e in charts.elements if e["tag"] == "tr" and section in e["parents"]]
    cells = [[c["text"].strip() for c in charts.elements if c["tag"] in ("th", "td") and r in c["parents"]]
             for r in rows]
    cells = [c for c in cells if c and c[0].isdigit()]
    table_hp = [int(c[1].replace(",", "")) for c in cells]
    table_ma = [int(c[2].replace(",", "")) for c in cells if len(c) > 2 and c[2]]
    check(len(table_hp) == len(drawn_hp), f"the table has {len(table_hp)} rows, {len(drawn_hp)} drawn")
    check(table_hp and min(table_hp) == min(p["hp"] for p in shown) and
          max(table_hp) == max(p["hp"] for p in shown), "the table's hit points miss an extreme")
    check(table_ma and min(table_ma) == 3 and max(table_ma) == 90, "the table's mana misses an extreme")

    for f in failures:
        print("FAIL", f)
    print(f"charts: {bars} bars, {len(hp)} hit points, {len(ma)} mana points, "
          f"{len(drawn_hp)} of {len(shown)} prompts drawn; {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
