// JSON for the command channel that keeps 64-bit integers exact.
//
// Item ids are unsigned 64-bit integers on the native side; JavaScript numbers hold only
// 53 bits, so JSON.parse would silently round an id like 123456789012345678. Reading keeps
// every integer literal beyond the safe range as its decimal text, and writing can emit a
// decimal text as a bare JSON integer through `JsonInteger`.

const MAX_SAFE_DIGITS = String(Number.MAX_SAFE_INTEGER).length;

function isUnsafeInteger(literal: string): boolean {
  const digits = literal[0] === "-" ? literal.slice(1) : literal;
  if (digits.length < MAX_SAFE_DIGITS) return false;
  return !Number.isSafeInteger(Number(literal));
}

/** Parses JSON text; integer literals beyond ±(2^53 − 1) become their decimal text. */
export function parseJson(text: string): unknown {
  return JSON.parse(quoteUnsafeIntegers(text, (literal) => literal));
}

/**
 * Parses JSON text the way it would be written back: non-negative integer literals beyond
 * 2^53 − 1 become `JsonInteger`, so `stringifyJson` writes them digit for digit.
 */
export function parseJsonExact(text: string): unknown {
  // A marker no JSON text can hold by accident: a NUL and a fresh random tail.
  const marker = "\0" + Math.random().toString(36).slice(2) + ":";
  const marked = quoteUnsafeIntegers(text, (literal) => (literal[0] === "-" ? literal : marker + literal));
  return JSON.parse(marked, (_key, value: unknown) =>
    typeof value === "string" && value.startsWith(marker) ? new JsonInteger(value.slice(marker.length)) : value,
  );
}

// Rewrites every unsafe integer literal outside string literals as a JSON string holding
// `wrap(literal)`.
function quoteUnsafeIntegers(text: string, wrap: (literal: string) => string): string {
  let out = "";
  let last = 0;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22 /* " */) {
      // Skip a string literal, escapes included.
      i++;
      while (i < n) {
        const d = text.charCodeAt(i);
        if (d === 0x5c /* \ */) i += 2;
        else if (d === 0x22) break;
        else i++;
      }
    } else if (c === 0x2d /* - */ || (c >= 0x30 && c <= 0x39)) {
      let j = i + 1;
      while (j < n) {
        const d = text.charCodeAt(j);
        if ((d >= 0x30 && d <= 0x39) || d === 0x2e || d === 0x65 || d === 0x45 || d === 0x2b || d === 0x2d) j++;
        else break;
      }
      const literal = text.slice(i, j);
      if (/^-?\d+$/.test(literal) && isUnsafeInteger(literal)) {
        out += text.slice(last, i) + JSON.stringify(wrap(literal));
        last = j;
      }
      i = j - 1;
    }
  }
  return last === 0 ? text : out + text.slice(last);
}

/** A decimal integer written into JSON as a bare number, digit for digit. */
export class JsonInteger {
  readonly digits: string;
  constructor(digits: string) {
    if (!/^\d{1,20}$/.test(digits)) throw new TypeError(`not a decimal integer: ${digits}`);
    this.digits = digits;
  }
}

/** JSON.stringify that writes `JsonInteger` values as bare integers. */
export function stringifyJson(value: unknown): string {
  if (value instanceof JsonInteger) return value.digits;
  if (Array.isArray(value)) {
    return "[" + value.map((v) => (v === undefined || typeof v === "function" ? "null" : stringifyJson(v))).join(",") + "]";
  }
  if (value !== null && typeof value === "object" && !(value instanceof Date)) {
    const parts: string[] = [];
    for (const [k, v] of Object.entries(value)) {
      if (v === undefined || typeof v === "function") continue;
      parts.push(JSON.stringify(k) + ":" + stringifyJson(v));
    }
    return "{" + parts.join(",") + "}";
  }
  const text = JSON.stringify(value);
  return text === undefined ? "null" : text;
}
