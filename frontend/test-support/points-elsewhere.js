// The points of an element that a user sees but a press would not reach: a grid over its box,
// edges included (half a pixel in), cut to what its scrolling or clipping ancestors and the
// window leave visible and to its rounded corners, each whose topmost element lies outside it.
// Taken once its animations have ended. One script for the browser suites (injected before the
// page, see fixtures.ts) and for the Studio's own engine (tests/gui/library_page_test.cpp runs
// it through the test driver), whose overlay scroll bars only it can show.
//
//   await window.__pointsElsewhere(element, step = 4)  →  ["(x, y) → tag.class", …]
window.__pointsElsewhere = async (el, step = 4) => {
  await Promise.all(el.getAnimations({ subtree: true }).map((animation) => animation.finished));
  const box = el.getBoundingClientRect();
  let left = Math.max(box.left, 0);
  let top = Math.max(box.top, 0);
  let right = Math.min(box.right, innerWidth);
  let bottom = Math.min(box.bottom, innerHeight);
  for (let up = el.parentElement; up; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (style.overflowX === "visible" && style.overflowY === "visible") continue;
    const outer = up.getBoundingClientRect();
    left = Math.max(left, outer.left + up.clientLeft);
    top = Math.max(top, outer.top + up.clientTop);
    right = Math.min(right, outer.left + up.clientLeft + up.clientWidth);
    bottom = Math.min(bottom, outer.top + up.clientTop + up.clientHeight);
  }
  // The hit test rounds either way along a corner's curve: a pixel's band there is left out.
  const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
  const inCorners = (x, y) => {
    const cx = Math.min(Math.max(x, box.left + radius), box.right - radius);
    const cy = Math.min(Math.max(y, box.top + radius), box.bottom - radius);
    return Math.hypot(x - cx, y - cy) <= Math.max(0, radius - 1);
  };
  const along = (from, to) => {
    const points = [];
    for (let at = from + 0.5; at < to - 0.5; at += step) points.push(at);
    return to - from >= 1 ? [...points, to - 0.5] : [];
  };
  const missed = [];
  for (const x of along(left, right)) {
    for (const y of along(top, bottom)) {
      if (!inCorners(x, y)) continue;
      const hit = document.elementFromPoint(x, y);
      if (!hit || !el.contains(hit)) missed.push(`(${x}, ${y}) → ${hit ? `${hit.tagName.toLowerCase()}.${hit.className}` : "nothing"}`);
    }
  }
  return missed;
};
