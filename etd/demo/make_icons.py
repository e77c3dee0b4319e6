#!/usr/bin/env python3
"""Draws the 16x16 icons of the demo libraries and writes DemoIcons.h (XPM
texts). Run by hand after changing a drawing; the output is kept in the tree."""
import math, os

W = H = 16

class Canvas:
    def __init__(self):
        self.px = [[None] * W for _ in range(H)]
    def set(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c
    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)
    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c); self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c); self.set(x1, y, c)
    def line(self, x0, y0, x1, y1, c):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.set(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)
    def disc(self, cx, cy, r, c):
        for y in range(H):
            for x in range(W):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 0.3:
                    self.px[y][x] = c
    def ring(self, cx, cy, r, c):
        for y in range(H):
            for x in range(W):
                d = math.hypot(x - cx, y - cy)
                if r - 0.6 <= d <= r + 0.4:
                    self.px[y][x] = c
    def poly(self, pts, c):
        for y in range(H):
            for x in range(W):
                if inside(pts, x + 0.5, y + 0.5):
                    self.px[y][x] = c

def inside(pts, x, y):
    r = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]; xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            r = not r
        j = i
    return r

def switch(c):
    c.line(1, 15, 7, 9, '#404040'); c.line(2, 15, 8, 9, '#404040')
    c.line(7, 9, 7, 1, '#404040'); c.line(8, 9, 8, 1, '#404040')
    c.line(8, 9, 14, 2, '#1060C0'); c.line(9, 9, 15, 2, '#1060C0')
def signal(c):
    c.rect(7, 9, 8, 15, '#404040'); c.rect(4, 12, 11, 13, '#404040')
    c.rect(4, 0, 11, 9, '#202020')
    c.disc(7.5, 2.5, 1.6, '#E02020'); c.disc(7.5, 6.5, 1.6, '#20C040')
def track(c):
    c.rect(0, 4, 15, 5, '#505050'); c.rect(0, 10, 15, 11, '#505050')
    for x in (1, 5, 9, 13):
        c.rect(x, 2, x + 1, 13, '#9A6A3A')
    c.rect(0, 4, 15, 5, '#505050'); c.rect(0, 10, 15, 11, '#505050')
def crossing(c):
    c.rect(1, 4, 2, 15, '#404040')
    for i in range(0, 13):
        col = '#E02020' if (i // 3) % 2 == 0 else '#FFFFFF'
        c.rect(3 + i, 5, 3 + i, 7, col)
    c.frame(2, 4, 15, 8, '#303030')
    c.disc(1.5, 2, 1.5, '#E02020')
def power(c):
    c.poly([(9, 0), (3, 9), (7, 9), (5, 16), (13, 6), (9, 6), (11, 0)], '#F0C000')
    c.line(9, 0, 3, 9, '#806000')
def controller(c):
    c.rect(3, 3, 12, 12, '#303030')
    for i in (4, 7, 10):
        c.rect(i, 0, i, 2, '#B0B0B0'); c.rect(i, 13, i, 15, '#B0B0B0')
        c.rect(0, i, 2, i, '#B0B0B0'); c.rect(13, i, 15, i, '#B0B0B0')
    c.rect(5, 5, 10, 10, '#3070D0')
def workstation(c):
    c.rect(1, 1, 14, 11, '#303030'); c.rect(2, 2, 13, 10, '#60A0F0')
    c.rect(6, 12, 9, 13, '#505050'); c.rect(3, 14, 12, 15, '#505050')
def gear(c, col='#707070'):
    c.disc(7.5, 7.5, 6, col)
    for a in range(0, 360, 45):
        r = math.radians(a)
        c.disc(7.5 + 6.5 * math.cos(r), 7.5 + 6.5 * math.sin(r), 1.2, col)
    c.disc(7.5, 7.5, 2.2, None)
def info(c):
    c.disc(7.5, 7.5, 7, '#2060D0'); c.rect(7, 3, 8, 4, '#FFFFFF'); c.rect(7, 6, 8, 12, '#FFFFFF')
def warning(c):
    c.poly([(8, 0), (0, 15), (16, 15)], '#F0C000')
    c.rect(7, 5, 8, 10, '#000000'); c.rect(7, 12, 8, 13, '#000000')
def fault(c):
    c.disc(7.5, 7.5, 7, '#D02020')
    c.line(4, 4, 11, 11, '#FFFFFF'); c.line(4, 5, 10, 11, '#FFFFFF'); c.line(5, 4, 11, 10, '#FFFFFF')
    c.line(11, 4, 4, 11, '#FFFFFF'); c.line(10, 4, 4, 10, '#FFFFFF'); c.line(11, 5, 5, 11, '#FFFFFF')
def operator(c):
    c.disc(7.5, 4, 3, '#E0A070'); c.poly([(2, 15), (3, 9), (12, 9), (13, 15)], '#3060A0')
def diag(c):
    c.frame(0, 1, 15, 14, '#404040'); c.rect(1, 2, 14, 13, '#102010')
    pts = [(1, 9), (4, 9), (5, 4), (7, 12), (9, 6), (10, 9), (14, 9)]
    for (a, b) in zip(pts, pts[1:]):
        c.line(a[0], a[1], b[0], b[1], '#40F040')
def system(c):
    c.rect(1, 2, 14, 13, '#808080'); c.rect(1, 2, 14, 4, '#2050A0'); c.rect(3, 6, 12, 11, '#FFFFFF')
def debug(c):
    c.disc(7.5, 9, 4.5, '#208020'); c.disc(7.5, 3.5, 2.2, '#104010')
    for y in (6, 9, 12):
        c.line(0, y - 1, 3, y, '#104010'); c.line(12, y, 15, y - 1, '#104010')
    c.line(7.5, 5, 7.5, 13, '#104010')
def trace(c):
    for x in range(0, 12, 3):
        c.rect(x, 7, x + 1, 8, '#606060')
    c.poly([(11, 3), (16, 7.5), (11, 12)], '#606060')
def old(c):
    c.rect(2, 2, 13, 13, '#A0A0A0'); c.line(2, 2, 13, 13, '#E02020'); c.line(13, 2, 2, 13, '#E02020')

def event_of(draw, bg):
    def f(c):
        c.rect(0, 0, 15, 15, bg)
        c.frame(0, 0, 15, 15, '#303030')
        inner = Canvas(); draw(inner)
        for y in range(0, 16, 1):
            for x in range(0, 16, 1):
                col = inner.px[y][x]
                if col and x % 1 == 0:
                    c.set(2 + x * 12 / 16, 2 + y * 12 / 16, col)
        c.disc(12.5, 12.5, 2.2, '#F0C000'); c.ring(12.5, 12.5, 2.5, '#806000')
    return f

ICONS = [
    ("SC_SWITCH", switch), ("SC_SIGNAL", signal), ("SC_TRACK", track), ("SC_CROSSING", crossing),
    ("SC_POWER", power), ("SC_CONTROLLER", controller), ("SC_WORKSTATION", workstation),
    ("SC_SERVICE", gear),
    ("CAT_INFO", info), ("CAT_WARNING", warning), ("CAT_FAULT", fault), ("CAT_OPERATOR", operator),
    ("CAT_DIAG", diag), ("CAT_SYSTEM", system), ("CAT_DEBUG", debug), ("CAT_TRACE", trace),
    ("EC_SWITCH", event_of(switch, '#E8F0FF')), ("EC_SIGNAL", event_of(signal, '#E8F0FF')),
    ("EC_TRACK", event_of(track, '#E8F0FF')), ("EC_CROSSING", event_of(crossing, '#E8F0FF')),
    ("EC_POWER", event_of(power, '#E8F0FF')), ("EC_CONTROLLER", event_of(controller, '#FFF0E0')),
    ("EC_WORKSTATION", event_of(workstation, '#FFF0E0')), ("EC_SERVICE", event_of(gear, '#F0F0F0')),
    ("EC_DEBUG", event_of(debug, '#F0F0F0')),
]

def xpm(name, c):
    colors = []
    for row in c.px:
        for col in row:
            if col not in colors:
                colors.append(col)
    chars = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    sym = {col: chars[i] for i, col in enumerate(colors)}
    lines = ['"%d %d %d 1",' % (W, H, len(colors))]
    for col in colors:
        lines.append('"%s c %s",' % (sym[col], col if col else 'None'))
    for i, row in enumerate(c.px):
        lines.append('"%s"%s' % (''.join(sym[col] for col in row), ',' if i < H - 1 else ''))
    body = "\n".join("  " + l for l in lines)
    return 'inline constexpr char Icon_%s[] =\n  "/* XPM */\\nstatic char* icon[] = {\\n"\n%s\n  "};\\n";\n' % (
        name, "\n".join('  "%s\\n"' % l.replace('"', '\\"') for l in lines))

out = ["#pragma once", "// Generated by make_icons.py: the demo libraries' 16x16 icons as XPM texts.", "",
       "namespace demo {", ""]
for name, draw in ICONS:
    c = Canvas(); draw(c)
    out.append(xpm(name, c))
out.append("} // namespace demo")
open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "DemoIcons.h"), "w").write("\n".join(out) + "\n")
