// Checks of the page's layers that no library makes, as a small ESLint plugin for
// eslint.config.js: every file an import.meta.glob brings in is judged like an import of it, no
// two script files of the page share a name but for the extension, and a comment that would
// configure the lint inside a file is an error rather than a warning.
import { existsSync } from "node:fs";
import { basename, dirname, extname, join, posix, relative } from "node:path";
import boundaries from "eslint-plugin-boundaries";
import { escapePath, globSync } from "tinyglobby";

const layers = boundaries.rules.dependencies;
// The selector of boundaries/dependencies under which it judges an import() of a plain string.
const dynamicImport = "ImportExpression > Literal";

const globCall =
  'CallExpression[callee.type="MemberExpression"][callee.object.meta.name="import"][callee.object.property.name="meta"][callee.property.name="glob"]';

/** The text of a plain string, or undefined for anything whose value is known only at run time. */
function plainString(node) {
  if (node?.type === "Literal" && typeof node.value === "string") return node.value;
  if (node?.type === "TemplateLiteral" && node.expressions.length === 0) return node.quasis[0].value.cooked ?? undefined;
  return undefined;
}

/** The patterns and the options that decide which files a glob matches, or undefined where they are not plain. */
function readGlob([patterns, options]) {
  const list = patterns?.type === "ArrayExpression" ? patterns.elements.map(plainString) : [plainString(patterns)];
  if (list.length === 0 || list.includes(undefined)) return undefined;
  if (options === undefined) return { patterns: list, options: {} };
  if (options.type !== "ObjectExpression") return undefined;
  const read = {};
  for (const property of options.properties) {
    if (property.type !== "Property" || property.computed) return undefined;
    const key = property.key.type === "Identifier" ? property.key.name : property.key.value;
    // Only these three change which files match; the rest (eager, import, query) change how they load.
    if (!["base", "exhaustive", "caseSensitive"].includes(key)) continue;
    if (property.value.type !== "Literal") return undefined;
    read[key] = property.value.value;
  }
  return { patterns: list, options: read };
}

/**
 * The files the bundler imports for these patterns, as Vite expands import.meta.glob: a pattern
 * starts at the importing file's folder (or at `base`), at the project's root when it starts with
 * `/`, and one that starts with `!` takes files away; hidden files and node_modules/ only when
 * `exhaustive`. Undefined for a pattern Vite does not place this way (it would need an alias).
 */
function globFiles(file, root, { patterns, options }) {
  const folder = escapePath(dirname(file));
  const start = options.base === undefined ? folder : options.base.startsWith("/") ? posix.join(escapePath(root), options.base) : posix.resolve(folder, options.base);
  const absolute = [];
  for (const written of patterns) {
    const negated = written.startsWith("!");
    const pattern = negated ? written.slice(1) : written;
    let placed;
    if (pattern.startsWith("/")) placed = posix.join(escapePath(root), pattern.slice(1));
    else if (pattern.startsWith("./") || pattern.startsWith("../")) placed = posix.join(start, pattern);
    else return undefined;
    absolute.push(negated ? `!${placed}` : placed);
  }
  return globSync(absolute, {
    absolute: true,
    cwd: root,
    dot: Boolean(options.exhaustive),
    expandDirectories: false,
    caseSensitiveMatch: options.caseSensitive ?? true,
    ignore: options.exhaustive ? [] : ["**/node_modules/**"],
    extglob: false,
  })
    .filter((match) => match !== file)
    .sort();
}

/** Options: those of boundaries/dependencies, so that each file is judged by the same policies. */
const importMetaGlob = {
  meta: {
    type: "problem",
    docs: { description: "Judge each file an import.meta.glob brings in by the page's layers" },
    schema: layers.meta.schema,
    messages: {
      runTime: "import.meta.glob takes plain strings (and options), its patterns starting with ./, ../ or /, so that the layers can judge each file it brings in.",
    },
  },
  create(context) {
    // Every file of a glob is reported at the same place, so each finding names its file.
    let broughtIn = "";
    const naming = Object.create(context, {
      report: { value: (problem) => context.report({ ...problem, message: `import.meta.glob brings in ${broughtIn}: ${problem.message}` }) },
    });
    const judge = layers.create(naming)[dynamicImport];
    // boundaries/dependencies skips a file of no zone; no-unknown-files refuses it already.
    if (!judge) return {};
    const root = context.settings["page-layers/root"];
    return {
      [globCall](call) {
        const glob = readGlob(call.arguments);
        const files = glob && globFiles(context.physicalFilename, root, glob);
        if (!files) {
          context.report({ node: call, messageId: "runTime" });
          return;
        }
        for (const match of files) {
          const path = relative(dirname(context.physicalFilename), match);
          const specifier = path.startsWith("../") ? path : `./${path}`;
          // Judged as an import() of that file, reported at the glob's first argument.
          const [where] = call.arguments;
          broughtIn = relative(context.cwd, match);
          judge({ type: "Literal", value: specifier, raw: JSON.stringify(specifier), parent: call, loc: where.loc, range: where.range });
        }
      },
    };
  },
};

/**
 * Options: { extensions }, the kinds of script file. The bundler and the type checker try them in
 * different orders for an import without an extension (`./x`: x.js first for Vite, x.ts for
 * TypeScript, which also reads `./x.js` as x.ts): two files whose names differ only in one would
 * have the bundle run the one and the check read the other.
 */
const oneFilePerName = {
  meta: {
    type: "problem",
    docs: { description: "Refuse a script file with a twin that differs from it only in its extension" },
    schema: [
      {
        type: "object",
        properties: { extensions: { type: "array", items: { type: "string" } } },
        required: ["extensions"],
        additionalProperties: false,
      },
    ],
    messages: {
      twin: "{{twin}} differs from it only in its extension: an import of the name may bring in the one to the bundler and the other to the type check; keep one.",
    },
  },
  create(context) {
    const { extensions } = context.options[0];
    const file = context.physicalFilename;
    const own = extname(file);
    if (!extensions.includes(own)) return {};
    const stem = join(dirname(file), basename(file, own));
    return {
      Program() {
        for (const twin of extensions.filter((other) => other !== own).map((other) => stem + other)) {
          if (existsSync(twin)) context.report({ loc: { line: 1, column: 0 }, messageId: "twin", data: { twin: relative(context.cwd, twin) } });
        }
      },
    };
  },
};

/**
 * For files whose config sets `linterOptions.noInlineConfig`: ESLint then ignores every comment
 * that would configure it (`eslint-disable…`, `eslint` with a rule's setting, `global`) and says
 * so only in a warning, the one kind of finding it makes itself there. Raised to an error, such
 * a comment fails the lint wherever it runs, not only under `--max-warnings 0`.
 */
const inlineConfigRefused = {
  meta: { name: "page-layers/inline-config-refused" },
  preprocess: (text) => [text],
  postprocess: ([messages]) =>
    messages.map((message) =>
      message.ruleId === null && message.severity === 1
        ? { ...message, severity: 2, message: `${message.message} The page's code takes no inline configuration: its rules are set in eslint.config.js.` }
        : message,
    ),
  supportsAutofix: true,
};

export default {
  meta: { name: "page-layers" },
  rules: { "import-meta-glob": importMetaGlob, "one-file-per-name": oneFilePerName },
  processors: { "inline-config-refused": inlineConfigRefused },
};
