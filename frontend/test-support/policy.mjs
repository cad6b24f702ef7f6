// The content security policy the program serves the page with (the two web-font hosts and
// the framework's IPC origin included), and the script-hash source it appends. Keep it equal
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

/** The policy with the bundle's SHA-256 source added under script-src. */
export function policyWithScriptHash(scriptBytes) {
  const hash = createHash("sha256").update(scriptBytes).digest("base64");
  return POLICY.replace("script-src 'self'", `script-src 'self' 'sha256-${hash}'`);
}
