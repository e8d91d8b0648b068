#!/usr/bin/env python3
"""Draws the main window's pictures (SVG) in one flat style: navy outlines,
a blue/light-blue body, yellow accents. Run from the repository root."""
import os

NAVY = "#1d4f91"
BLUE = "#3b7dd8"
LIGHT = "#d6e4f5"
PALE = "#eef4fb"
YELLOW = "#f2b705"
GREEN = "#2e9e5b"
RED = "#d64541"
GRAY = "#8a8f98"
OUT = "resources/images"


def svg(w, h, body, vb=None):
    vb = vb or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{vb}">\n'
            f'{body}\n</svg>\n')


def save(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(text)


S = f'stroke="{NAVY}" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"'


# --- shared glyphs on a 48 grid -------------------------------------------------
def document(x=9, y=5, w=26, h=36, fill="#ffffff", lines=4):
    fold = 8
    d = (f'<path d="M{x} {y}h{w-fold}l{fold} {fold}v{h-fold}h-{w}z" fill="{fill}" {S}/>'
         f'<path d="M{x+w-fold} {y}v{fold}h{fold}" fill="{LIGHT}" {S}/>')
    for i in range(lines):
        ly = y + 14 + i * 6
        lw = w - 10 if i % 2 == 0 else w - 14
        d += f'<path d="M{x+5} {ly}h{lw}" stroke="{BLUE}" stroke-width="2" stroke-linecap="round"/>'
    return d


def person(cx=24, top=6, scale=1.0, body=BLUE):
    r = 7 * scale
    head_cy = top + r
    sh = top + 2 * r + 3 * scale
    w = 15 * scale
    bottom = sh + 16 * scale
    return (f'<path d="M{cx-w} {bottom}v-{5*scale}c0-{6*scale} {5*scale}-{11*scale} {w*0.6}-{11*scale}'
            f'h{2*w - 2*w*0.6}c{6*scale} 0 {w*0.4*2 - 2*scale} {5*scale} {w*0.4*2 - 2*scale} {11*scale}v{5*scale}z" '
            f'fill="{body}" {S}/>'
            f'<circle cx="{cx}" cy="{head_cy}" r="{r}" fill="#ffe2c4" {S}/>')


def badge(cx, cy, fill, inner):
    return f'<circle cx="{cx}" cy="{cy}" r="9" fill="{fill}" {S}/>{inner}'


def check(cx, cy):
    return (f'<path d="M{cx-4.5} {cy}l3 3.5l6-7" fill="none" stroke="#ffffff" stroke-width="2.5" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def letter_badge(cx, cy, text, fill):
    return badge(cx, cy, fill,
                 f'<text x="{cx}" y="{cy+4}" text-anchor="middle" font-family="DejaVu Sans, sans-serif" '
                 f'font-size="11" font-weight="bold" fill="#ffffff">{text}</text>')


def bars(x, base, heights, width=7, gap=3):
    d = ""
    colors = [BLUE, YELLOW, GREEN, BLUE]
    for i, h in enumerate(heights):
        d += (f'<rect x="{x + i*(width+gap)}" y="{base-h}" width="{width}" height="{h}" rx="1" '
              f'fill="{colors[i % len(colors)]}" {S}/>')
    return d


def key(x, y, s=1.0, fill=YELLOW):
    return (f'<g transform="translate({x} {y}) scale({s})">'
            f'<circle cx="9" cy="9" r="7" fill="{fill}" {S}/><circle cx="9" cy="9" r="2.5" fill="#ffffff" {S}/>'
            f'<path d="M15 12l14 14l-3 3l-2-2l-2 2l-2-2l-2 2l-3-3l0-4l-4-4" fill="{fill}" {S}/></g>')


def helmet(cx, top):
    return (f'<path d="M{cx-10} {top+9}c0-6 4-10 10-10s10 4 10 10z" fill="{YELLOW}" {S}/>'
            f'<path d="M{cx-12} {top+9}h24" {S}/>')


# --- page buttons (48 x 48) ---------------------------------------------------------
def b48(body):
    return svg(48, 48, body)


buttons = {
    "btn_refitem.svg": document(7, 5, 28, 38) +
        f'<rect x="27" y="27" width="16" height="16" rx="3" fill="{RED}" {S}/>'
        f'<path d="M31 35h8M35 31v8" stroke="#ffffff" stroke-width="2.5" stroke-linecap="round"/>',
    "btn_refchart.svg": f'<rect x="4" y="6" width="40" height="36" rx="3" fill="#ffffff" {S}/>' +
        bars(10, 36, [10, 20, 14, 24], 6, 3) + f'<path d="M8 36h32" {S}/>',
    "btn_bidchart.svg": f'<rect x="4" y="6" width="40" height="36" rx="3" fill="#ffffff" {S}/>'
        f'<path d="M24 24v-14a14 14 0 0 1 14 14z" fill="{YELLOW}" {S}/>'
        f'<path d="M24 24h14a14 14 0 1 1 -14 -14z" fill="{BLUE}" {S}/>',
    "btn_transactor.svg": person(20, 6) + f'<rect x="28" y="26" width="16" height="14" rx="2" fill="{YELLOW}" {S}/>'
        f'<path d="M32 26v-3h8v3M28 32h16" fill="none" {S}/>',
    "btn_auditing.svg": person(20, 6) + badge(36, 34, GREEN, check(36, 34)),
    "btn_xmjl.svg": person(24, 10) + helmet(24, 3),
    "btn_bidreg.svg": document(7, 5, 28, 38) +
        f'<path d="M40 12l4 4l-16 16l-6 2l2-6z" fill="{YELLOW}" {S}/>',
    "btn_bidaffirm.svg": document(7, 5, 28, 38) + badge(35, 35, GREEN, check(35, 35)),
    "btn_biditem.svg": f'<path d="M4 14h14l4 4h22v24h-40z" fill="{YELLOW}" {S}/>'
        f'<rect x="12" y="22" width="12" height="20" fill="#ffffff" {S}/>'
        f'<rect x="26" y="26" width="10" height="16" fill="{LIGHT}" {S}/>'
        f'<path d="M15 27h6M15 32h6M15 37h6M29 31h4M29 36h4" stroke="{BLUE}" stroke-width="2"/>',
    "btn_bidtask.svg": f'<rect x="5" y="8" width="38" height="34" rx="3" fill="#ffffff" {S}/>'
        f'<path d="M5 17h38" {S}/><rect x="5" y="8" width="38" height="9" rx="3" fill="{RED}" {S}/>'
        f'<path d="M14 4v8M34 4v8" {S}/>'
        f'<path d="M11 24h6M21 24h6M31 24h6M11 30h6M21 30h6M11 36h6" stroke="{BLUE}" stroke-width="3"/>'
        f'<rect x="30" y="28" width="8" height="10" fill="{YELLOW}" {S}/>',
    "btn_zghs.svg": person(18, 6) + document(26, 18, 18, 24, lines=2),
    "btn_swb.svg": person(18, 6) + document(26, 18, 18, 24, fill=PALE, lines=0) +
        f'<text x="34" y="38" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="12" '
        f'font-weight="bold" fill="{RED}">¥</text>',
    "btn_jsb.svg": person(18, 6) + document(26, 18, 18, 24, fill=PALE, lines=0) +
        f'<circle cx="34" cy="33" r="4" fill="none" stroke="{GREEN}" stroke-width="2.5"/>'
        f'<path d="M34 26v2.5M34 37.5v2.5M27 33h2.5M38.5 33h2.5" stroke="{GREEN}" stroke-width="2.5"/>',
    "btn_setpass.svg": f'<rect x="6" y="20" width="26" height="22" rx="3" fill="{BLUE}" {S}/>'
        f'<path d="M11 20v-5a8 8 0 0 1 16 0v5" fill="none" {S}/>'
        f'<circle cx="19" cy="30" r="3" fill="#ffffff"/><path d="M19 32v5" stroke="#ffffff" stroke-width="2.5"/>' +
        key(24, 16, 0.8),
    "btn_useradd.svg": person(30, 6, 0.8, LIGHT) + person(19, 10) +
        badge(38, 36, GREEN, '<path d="M34 36h8M38 32v8" stroke="#ffffff" stroke-width="2.5" stroke-linecap="round"/>'),
    "btn_purview.svg": f'<path d="M24 4l16 6v12c0 10-7 17-16 21c-9-4-16-11-16-21v-12z" fill="{BLUE}" {S}/>'
        f'<path d="M24 9l11 4v9c0 7-5 12-11 15z" fill="{LIGHT}"/>' + check(24, 24).replace('stroke="#ffffff"', f'stroke="{NAVY}"'),
    "btn_bakup.svg": f'<ellipse cx="20" cy="10" rx="14" ry="5" fill="{LIGHT}" {S}/>'
        f'<path d="M6 10v24c0 3 6 5 14 5s14-2 14-5v-24" fill="{BLUE}" {S}/>'
        f'<ellipse cx="20" cy="10" rx="14" ry="5" fill="{LIGHT}" {S}/>'
        f'<path d="M6 18c0 3 6 5 14 5s14-2 14-5M6 26c0 3 6 5 14 5s14-2 14-5" fill="none" {S}/>' +
        badge(37, 36, YELLOW, f'<path d="M33 37a4 4 0 1 0 1-5M33 30v3h3" fill="none" stroke="{NAVY}" '
                              f'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'),
}

# --- tabs and toolbar (32 x 32, drawn on the 48 grid and scaled) ----------------------
def b32(body):
    return svg(32, 32, body, "0 0 48 48")


tabs = {
    "tab_letters.svg": f'<path d="M4 12h40v28h-40z" fill="#ffffff" {S}/>'
        f'<path d="M4 12l20 16l20-16" fill="{LIGHT}" {S}/>' + badge(38, 12, RED, '<path d="M35 12h6" stroke="#ffffff" stroke-width="2.5"/>'),
    "tab_bids.svg": f'<path d="M8 44v-30l12-8v38M20 44v-22h20v22" fill="{LIGHT}" {S}/>'
        f'<path d="M12 16h4M12 22h4M12 28h4M12 34h4M26 28h8M26 34h8" stroke="{BLUE}" stroke-width="2.5"/>'
        f'<path d="M4 44h40" {S}/><path d="M30 6v12M30 6h12" stroke="{YELLOW}" stroke-width="3" stroke-linecap="round"/>',
    "tab_system.svg": f'<g transform="translate(24 24)">'
        + "".join(f'<rect x="-4" y="-21" width="8" height="10" rx="2" fill="{GRAY}" {S} transform="rotate({a})"/>'
                  for a in range(0, 360, 45))
        + f'<circle r="14" fill="{GRAY}" {S}/><circle r="6" fill="#ffffff" {S}/></g>',
}

tools = {
    "tool_relogin.svg": person(20, 6) +
        f'<path d="M44 30a9 9 0 1 1 -3 -7" fill="none" stroke="{GREEN}" stroke-width="3" stroke-linecap="round"/>'
        f'<path d="M42 17v7h-7" fill="none" stroke="{GREEN}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>',
    "tool_backup.svg": f'<ellipse cx="20" cy="10" rx="14" ry="5" fill="{LIGHT}" {S}/>'
        f'<path d="M6 10v24c0 3 6 5 14 5s14-2 14-5v-24" fill="{BLUE}" {S}/>'
        f'<ellipse cx="20" cy="10" rx="14" ry="5" fill="{LIGHT}" {S}/>'
        f'<path d="M6 22c0 3 6 5 14 5s14-2 14-5" fill="none" {S}/>'
        f'<path d="M38 26v16M32 36l6 6l6-6" fill="none" stroke="{YELLOW}" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>',
    "tool_exit.svg": f'<path d="M26 6h-18v36h18" fill="{LIGHT}" {S}/>'
        f'<path d="M8 6l12 4v36l-12-4z" fill="{BLUE}" {S}/>'
        f'<path d="M26 24h16M36 18l6 6l-6 6" fill="none" stroke="{RED}" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>',
}

for name, body in buttons.items():
    save(name, b48(body))
for name, body in {**tabs, **tools}.items():
    save(name, b32(body))

# --- small links between buttons, hint icon ------------------------------------------------
save("link_right.svg", svg(32, 16, f'<path d="M2 8h24" stroke="{GRAY}" stroke-width="2" stroke-dasharray="3 2"/>'
                                     f'<path d="M23 3l7 5l-7 5z" fill="{GRAY}"/>'))
save("link_down.svg", svg(16, 32, f'<path d="M8 2v24" stroke="{GRAY}" stroke-width="2" stroke-dasharray="3 2"/>'
                                    f'<path d="M3 23l5 7l5-7z" fill="{GRAY}"/>'))
save("hint.svg", svg(16, 16, f'<circle cx="8" cy="8" r="7" fill="{BLUE}" stroke="{NAVY}"/>'
                               f'<rect x="7" y="7" width="2" height="5" fill="#ffffff"/><rect x="7" y="4" width="2" height="2" fill="#ffffff"/>'))

# --- login pictures -------------------------------------------------------------------
save("login_key.svg", svg(40, 40, f'<circle cx="24" cy="24" r="22" fill="{PALE}" {S}/>' + key(8, 8, 1.0), "0 0 48 48"))
save("login_user.svg", svg(56, 56, f'<rect x="2" y="2" width="44" height="44" rx="8" fill="{PALE}" {S}/>' +
                           person(24, 8), "0 0 48 48"))

# --- banner ---------------------------------------------------------------------------
grad = (f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="#2a64ad"/><stop offset="1" stop-color="{NAVY}"/></linearGradient></defs>')
skyline = ""
for x, w, h in [(360, 26, 30), (390, 20, 40), (414, 30, 24), (448, 18, 34)]:
    skyline += f'<rect x="{x}" y="{60-h}" width="{w}" height="{h}" fill="#ffffff" opacity="0.18"/>'
crane = (f'<g stroke="{YELLOW}" stroke-width="2.5" fill="none" stroke-linecap="square">'
         f'<path d="M500 60v-50M440 14h76M500 8l-52 6M500 8l16 6M456 14v16"/></g>'
         f'<rect x="450" y="30" width="12" height="7" fill="{YELLOW}"/>')
save("banner_left.svg", svg(529, 60,
     grad + f'<rect width="529" height="60" fill="url(#g)"/>' + skyline + crane +
     f'<rect x="14" y="12" width="36" height="36" rx="7" fill="{YELLOW}" stroke="#ffffff" stroke-width="2"/>'
     f'<path d="M22 40v-14l10-7l10 7v14z" fill="{NAVY}"/><rect x="29" y="31" width="6" height="9" fill="{YELLOW}"/>'
     f'<text x="62" y="32" font-family="WenQuanYi Zen Hei, sans-serif" font-size="20" font-weight="bold" '
     f'fill="#ffffff">Korvel施工企业经营管理软件</text>'
     f'<text x="63" y="50" font-family="WenQuanYi Zen Hei, sans-serif" font-size="11" fill="#d6e4f5">'
     f'介绍信 · 投标 · 人员 · 报表 · 统计</text>'))
save("banner_fill.svg", svg(64, 60, grad + f'<rect width="64" height="60" fill="url(#g)"/>'
                              f'<rect y="58" width="64" height="2" fill="{YELLOW}"/>', None).replace(
     'width="64" height="60" viewBox="0 0 64 60"', 'width="64" height="60" viewBox="0 0 64 60" preserveAspectRatio="none"'))
# the left banner ends with the same yellow rule
with open(os.path.join(OUT, "banner_left.svg"), encoding="utf-8") as f:
    t = f.read()
save("banner_left.svg", t.replace("\n</svg>", f'<rect y="58" width="529" height="2" fill="{YELLOW}"/>\n</svg>'))

# --- About picture (65 x 250) -----------------------------------------------------------
about = (f'<defs><linearGradient id="a" x1="0" y1="0" x2="0" y2="1">'
         f'<stop offset="0" stop-color="#2a64ad"/><stop offset="1" stop-color="{NAVY}"/></linearGradient></defs>'
         f'<rect x="1" y="1" width="63" height="248" rx="6" fill="url(#a)" stroke="{NAVY}" stroke-width="2"/>'
         f'<g stroke="{YELLOW}" stroke-width="3" fill="none" stroke-linecap="square">'
         f'<path d="M44 200v-150M12 58h44M44 50l-30 8M26 58v26"/></g>'
         f'<rect x="20" y="84" width="12" height="8" fill="{YELLOW}"/>'
         f'<rect x="8" y="150" width="16" height="50" fill="#ffffff" opacity="0.25"/>'
         f'<rect x="26" y="130" width="12" height="70" fill="#ffffff" opacity="0.3"/>'
         f'<rect x="1" y="200" width="63" height="49" fill="#16365f"/>'
         f'<text x="32.5" y="232" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="12" '
         f'font-weight="bold" fill="#ffffff" letter-spacing="1">2009</text>')
save("about.svg", svg(65, 250, about))
