// Compares what <frontend>/node_modules holds with what <frontend>/package-lock.json locks, for
// frontend_packages.cmake. Prints one JSON object: `mismatch`, why the packages are not the locked
// ones ("" when they are), and then `digest`, a digest of the versions installed, which changes
// whenever an install changed what the pages are built from.
//
//   node frontend_packages_compare.mjs <frontend>
//
// In Node, not in CMake: CMake's JSON functions parse the whole lock again at every call, and one
// call per package made the check take more than twice as long at every build.
//
// Whatever node_modules holds, the answer is a decision: a damaged entry (a package.json that is no
// JSON object, no file or unreadable, a name whose links loop or lead nowhere) is a mismatch named
// in one line, which npm ci then mends like any other. Only a lock that cannot be read ends the check
// with an error, since npm ci installs from that very lock.
import { createHash } from "node:crypto";
import { closeSync, constants, existsSync, fstatSync, openSync, readSync, readdirSync } from "node:fs";
import path from "node:path";

// Far above any package's manifest (the largest the front end has is 41 KB) and any lock npm writes,
// and small enough to hold whole.
const kMaxManifestBytes = 4 << 20;
const kMaxLockBytes = 64 << 20;

// A damaged entry, in the words of the one line that names it.
class Damage extends Error {}

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

// A name or value as it shows in that line: a control character in a file name would break it.
const shown = (text) =>
  String(text).replace(/[\u0000-\u001f\u007f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, "0")}`);

const kWhyUnreadable = {
  ELOOP: "its symbolic links go round in a loop",
  ENOENT: "it is a link to nothing, or it went away",
  ENOTDIR: "it is not a folder",
  EACCES: "permission denied",
  EPERM: "permission denied",
  EIO: "input/output error",
};

const unreadable = (name, error) =>
  new Damage(`${shown(name)} cannot be read: ${kWhyUnreadable[error.code] ?? shown(error.code ?? error.message)}`);

// The JSON object in `file`, `name` in what the line says. It is checked to be a file before it is
// read, and opened without blocking for that: a FIFO in its place would hold the build for ever. A
// failure to open it is thrown as it is, for the caller to tell "not there" from damage.
function readObject(file, name, limit) {
  const fd = openSync(file, constants.O_RDONLY | constants.O_NONBLOCK);
  try {
    if (!fstatSync(fd).isFile()) throw new Damage(`${shown(name)} is not a file`);
    const chunks = [];
    const chunk = Buffer.allocUnsafe(64 * 1024);
    let size = 0;
    for (let read; (read = readSync(fd, chunk, 0, chunk.length, null)) > 0; ) {
      size += read;
      if (size > limit) throw new Damage(`${shown(name)} is larger than ${limit} bytes`);
      chunks.push(Buffer.from(chunk.subarray(0, read)));
    }
    let value;
    try {
      value = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch (error) {
      throw new Damage(`${shown(name)} is not JSON: ${shown(error.message)}`);
    }
    if (!isObject(value)) throw new Damage(`${shown(name)} holds no JSON object`);
    return value;
  } catch (error) {
    throw error instanceof Damage ? error : unreadable(name, error);
  } finally {
    closeSync(fd);
  }
}

// What the package.json at `where` says; undefined when there is none.
function installedManifest(frontendDir, where) {
  const name = `${where}/package.json`;
  try {
    return readObject(path.join(frontendDir, name), name, kMaxManifestBytes);
  } catch (error) {
    if (error instanceof Damage) throw error;
    // Nothing there, or a file where the package's folder or one above it would be.
    if (error.code === "ENOENT" || error.code === "ENOTDIR") return undefined;
    throw unreadable(name, error);
  }
}

function listFolder(folder, name) {
  try {
    return readdirSync(folder);
  } catch (error) {
    throw unreadable(name, error);
  }
}

function compare(lockedPackages, frontendDir) {
  const modules = path.join(frontendDir, "node_modules");
  if (!existsSync(modules)) return { mismatch: "there is no node_modules" };

  const installed = [];
  for (const [where, locked] of Object.entries(lockedPackages)) {
    // The empty path is the project itself; a link into the project's own folders has no version
    // of its own.
    if (where === "" || locked.link) continue;
    const manifest = installedManifest(frontendDir, where);
    if (!manifest) {
      // npm installs an optional package only on the platforms it names (the bundler's native
      // parts come one per system, processor and C library), and goes on without one that fails.
      if (locked.optional) continue;
      return { mismatch: `${shown(where)} is missing` };
    }
    const { version } = manifest;
    if (version !== locked.version) {
      const is = typeof version === "string" ? `is ${shown(version)}` : "names no version";
      return { mismatch: `${shown(where)} ${is}, the lock has ${shown(locked.version)}` };
    }
    installed.push(`${where} ${version}`);
  }

  // A package the lock no longer names would let code that imports it build here and nowhere else.
  // Only the top level is looked at: that is what the pages' imports reach. A hidden name is npm's
  // own, at the top level (.bin, its hidden lock) as in a scope (a package moved aside while it
  // installs).
  const names = listFolder(modules, "node_modules")
    .filter((name) => !name.startsWith("."))
    .flatMap((name) =>
      name.startsWith("@")
        ? listFolder(path.join(modules, name), `node_modules/${name}`)
            .filter((inScope) => !inScope.startsWith("."))
            .map((inScope) => `${name}/${inScope}`)
        : [name],
    );
  const extra = names.find((name) => !Object.hasOwn(lockedPackages, `node_modules/${name}`));
  if (extra) return { mismatch: `node_modules/${shown(extra)} is not in the lock` };

  return { mismatch: "", digest: createHash("sha256").update(installed.join("\n")).digest("hex") };
}

// The lock's packages; ends the check with one line when the lock cannot serve.
function lockedPackagesOf(frontendDir) {
  const name = `${frontendDir}/package-lock.json`;
  let packages;
  try {
    ({ packages } = readObject(path.join(frontendDir, "package-lock.json"), name, kMaxLockBytes));
  } catch (error) {
    process.stderr.write(`${(error instanceof Damage ? error : unreadable(name, error)).message}\n`);
    process.exit(1);
  }
  if (!isObject(packages)) {
    process.stderr.write(`${shown(name)} names no packages: it needs lockfileVersion 2 or later\n`);
    process.exit(1);
  }
  const damaged = Object.keys(packages).find((where) => !isObject(packages[where]));
  if (damaged !== undefined) {
    process.stderr.write(`${shown(name)} is damaged: its entry "${shown(damaged)}" is no JSON object\n`);
    process.exit(1);
  }
  return packages;
}

const frontendDir = process.argv[2];
const lockedPackages = lockedPackagesOf(frontendDir);
let result;
try {
  result = compare(lockedPackages, frontendDir);
} catch (error) {
  // Another build tree's npm ci may be emptying or filling node_modules while this one reads it:
  // a file that vanishes or is half written is a mismatch like any other, and the install lock
  // sorts it out. Whatever else goes wrong here is a mismatch too, named, and never a stack trace
  // that stops the build before npm ci could mend the tree.
  result = { mismatch: error instanceof Damage ? error.message : `node_modules could not be read: ${shown(error)}` };
}
process.stdout.write(JSON.stringify(result));
