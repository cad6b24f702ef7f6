// The content security policy the program serves the page with (the two web-font hosts and
// the framework's IPC origin included), and the script-hash sources it appends. Keep it equal
// to content_security_policy() in src/main/app_config.cpp.
import { createHash } from "node:crypto";

export const FONT_STYLE_HOST = "https://fonts.googleapis.com";
export const FONT_FILE_HOST = "https://fonts.gstatic.com";

export const POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  `style-src 'self' 'unsafe-inline' ${FONT_STYLE_HOST}`,
  `font-src 'self' ${FONT_FILE_HOST} data:`,
  "img-src 'self' data: blob:",
  "connect-src 'self' blob: ipc: pelmox://localhost",
  "object-src 'none'",
  "base-uri 'none'",
  "frame-src 'none'",
].join("; ");

/**
 * The policy with a SHA-256 source under script-src for each script given, in order: the
 * bundle's bytes, then the text of each inline script of the page.
 */
export function policyWithScriptHashes(scripts) {
  const sources = scripts.map((script) => `'sha256-${createHash("sha256").update(script).digest("base64")}'`);
  return POLICY.replace("script-src 'self'", ["script-src 'self'", ...sources].join(" "));
}

/** The bodies of the page's inline scripts (those without a src attribute). */
export function inlineScripts(html) {
  return [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)]
    .filter((match) => !/\bsrc\s*=/i.test(match[1]))
    .map((match) => match[2]);
}
