// The page's version as the build gives it (package.json), for the tests that check where it
// shows: the native side reports the same version the page was built with.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const packageFile = join(dirname(fileURLToPath(import.meta.url)), "..", "package.json");

export const APP_VERSION: string = (JSON.parse(readFileSync(packageFile, "utf8")) as { version: string }).version;
