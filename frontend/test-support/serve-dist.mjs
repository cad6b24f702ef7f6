#!/usr/bin/env node
// Serves the built page on loopback the way the program does: exact paths only, every
// answer with the content security policy plus the scripts' hashes, nothing else.
//   node test-support/serve-dist.mjs [--port N] [--dist DIR]     (port 0: any free port)
import { createServer } from "node:http";
import { readFileSync, readdirSync } from "node:fs";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inlineScripts, policyWithScriptHashes } from "./policy.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const DEFAULT_DIST = resolve(process.env.PELMOX_E2E_DIST ?? join(here, "..", "dist"));

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".webp": "image/webp" };

/** Starts the server; resolves to {url, policy, close()}. */
export function serveDist({ port = 0, dist = DEFAULT_DIST } = {}) {
  const files = new Map();
  files.set("/index.html", readFileSync(join(dist, "index.html")));
  for (const name of readdirSync(join(dist, "assets"))) files.set(`/assets/${name}`, readFileSync(join(dist, "assets", name)));
  const bundle = [...files.keys()].find((p) => /^\/assets\/index-[^/]+\.js$/.test(p));
  if (!bundle) throw new Error(`no script bundle in ${dist}`);
  const policy = policyWithScriptHashes([files.get(bundle), ...inlineScripts(files.get("/index.html").toString("utf8"))]);

  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    const body = files.get(path === "/" ? "/index.html" : path);
    if (req.method !== "GET" || !body) {
      res.writeHead(404, { "Content-Type": "text/plain", "Content-Security-Policy": policy });
      res.end("not found");
      return;
    }
    const ext = path === "/" ? ".html" : path.slice(path.lastIndexOf("."));
    res.writeHead(200, {
      "Content-Type": TYPES[ext] ?? "application/octet-stream",
      "Content-Security-Policy": policy,
      "Cache-Control": "no-store",
    });
    res.end(body);
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      resolvePromise({ url, policy, close: () => new Promise((done) => server.close(() => done())) });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : fallback;
  };
  const { url } = await serveDist({ port: Number(option("--port", "4179")), dist: resolve(option("--dist", DEFAULT_DIST)) });
  console.log(`serving on ${url}/`);
}
