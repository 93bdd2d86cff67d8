// Compares what <frontend>/node_modules holds with what <frontend>/package-lock.json locks, for
// frontend_packages.cmake. Prints one JSON object: `mismatch`, why the packages are not the locked
// ones ("" when they are), and then `digest`, a digest of the versions installed, which changes
// whenever an install changed what the pages are built from.
//
//   node frontend_packages_compare.mjs <frontend>
//
// In Node, not in CMake: CMake's JSON functions parse the whole lock again at every call, and one
// call per package made the check take more than twice as long at every build.
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";

const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

function compare(lockedPackages, frontendDir) {
  const modules = path.join(frontendDir, "node_modules");
  if (!existsSync(modules)) return { mismatch: "there is no node_modules" };

  const installed = [];
  for (const [where, locked] of Object.entries(lockedPackages)) {
    // The empty path is the project itself; a link into the project's own folders has no version
    // of its own.
    if (where === "" || locked.link) continue;
    const manifest = path.join(frontendDir, where, "package.json");
    if (!existsSync(manifest)) {
      // npm installs an optional package only on the platforms it names (the bundler's native
      // parts come one per system, processor and C library), and goes on without one that fails.
      if (locked.optional) continue;
      return { mismatch: `${where} is missing` };
    }
    const { version } = readJson(manifest);
    if (version !== locked.version) {
      return { mismatch: `${where} is ${version}, the lock has ${locked.version}` };
    }
    installed.push(`${where} ${version}`);
  }

  // A package the lock no longer names would let code that imports it build here and nowhere else.
  // Only the top level is looked at: that is what the pages' imports reach.
  const names = readdirSync(modules)
    .filter((name) => !name.startsWith("."))
    .flatMap((name) =>
      name.startsWith("@") ? readdirSync(path.join(modules, name)).map((inScope) => `${name}/${inScope}`) : [name],
    );
  const extra = names.find((name) => !(`node_modules/${name}` in lockedPackages));
  if (extra) return { mismatch: `node_modules/${extra} is not in the lock` };

  return { mismatch: "", digest: createHash("sha256").update(installed.join("\n")).digest("hex") };
}

const frontendDir = process.argv[2];
const lock = readJson(path.join(frontendDir, "package-lock.json"));
if (!lock.packages) {
  throw new Error(`${frontendDir}/package-lock.json names no packages: it needs lockfileVersion 2 or later`);
}
let result;
try {
  result = compare(lock.packages, frontendDir);
} catch (error) {
  // Another build tree's npm ci may be emptying or filling node_modules while this one reads it:
  // a file that vanishes or is half written is a mismatch like any other, and the install lock
  // sorts it out.
  if (error.code !== "ENOENT" && !(error instanceof SyntaxError)) throw error;
  result = { mismatch: `node_modules changed while it was read: ${error.message}` };
}
process.stdout.write(JSON.stringify(result));
