// End to end on the Debian package: `cpack -G DEB` from the build under test into a temporary
// folder, after plain installs from the same build folder, then the package read the way dpkg reads
// it: its fields, its file list with owners and modes, its control members, and its desktop entry
// and icons unpacked into a temporary root.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const buildDir = process.env.PAVLUNE_BUILD_DIR;
const ICON_SIZES = [16, 24, 32, 48, 64, 256];
const ENTRY = "usr/share/applications/com.orvenko.pavlune.desktop";
const iconPath = (size) => `usr/share/icons/hicolor/${size}x${size}/apps/com.orvenko.pavlune.png`;
const PREFIXES = ["one", "two", "three", "four", "five", "six"];

let work;
let arch;
let deb;

// `dpkg-deb -f` prints "Field: value" lines; continuation lines start with a blank.
function parseFields(text) {
  const fields = {};
  let last;
  for (const line of text.split("\n")) {
    if (/^\s/.test(line) && last) fields[last] += `\n${line.trim()}`;
    else if (line.includes(":")) {
      last = line.slice(0, line.indexOf(":"));
      fields[last] = line.slice(line.indexOf(":") + 1).trim();
    }
  }
  return fields;
}

// `dpkg-deb -c` prints one tar listing line per member: mode, owner, size, date, time, path.
function parseListing(text) {
  return text
    .trim()
    .split("\n")
    .map((line) => {
      const [mode, owner, , , , name] = line.trim().split(/\s+/);
      return { mode, owner, name: name.replace(/^\.\//, "") };
    });
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), "pavlune-package-"));
  // Plain installs from one build folder at the same time, as when tests run in parallel.
  await Promise.all(PREFIXES.map((prefix) => run("cmake", ["--install", buildDir, "--prefix", path.join(work, prefix)])));
  // The package after them; a restrictive umask of the one who builds must not reach its modes.
  await run("sh", ["-c", 'umask 077 && exec cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2"', "cpack", buildDir, work]);
  arch = (await run("dpkg", ["--print-architecture"])).stdout.trim();
  deb = path.join(work, `pavlune_0.2.1_${arch}.deb`);
});

after(async () => {
  if (work) await rm(work, { recursive: true, force: true });
});

test("the package's fields name the program, its version, its maker and the libraries it links", async () => {
  const fields = parseFields((await run("dpkg-deb", ["-f", deb])).stdout);
  assert.equal(fields.Package, "pavlune");
  assert.equal(fields.Version, "0.2.1");
  assert.equal(fields.Maintainer, "Orvenko");
  assert.equal(fields.Architecture, arch);
  const depends = (fields.Depends ?? "").split(",").map((entry) => entry.trim().split(/[\s(|]/)[0]);
  for (const library of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libsqlite3-0", "libcurl4", "libc6"]) {
    assert.ok(depends.includes(library), `${library} in Depends: ${fields.Depends}`);
  }
});

test("the package holds the program, its desktop entry and its six icons, owned by root and readable by all", async () => {
  const members = parseListing((await run("dpkg-deb", ["-c", deb])).stdout);
  const files = Object.fromEntries(members.filter((m) => !m.mode.startsWith("d")).map((m) => [m.name, m.mode]));
  assert.deepEqual(files, {
    "usr/bin/pavlune": "-rwxr-xr-x",
    [ENTRY]: "-rw-r--r--",
    ...Object.fromEntries(ICON_SIZES.map((size) => [iconPath(size), "-rw-r--r--"])),
  });
  for (const member of members) {
    assert.equal(member.owner, "root/root", member.name);
    if (member.mode.startsWith("d")) assert.equal(member.mode, "drwxr-xr-x", member.name);
  }
});

test("the desktop's caches are left to dpkg's triggers: no maintainer scripts in the package", async () => {
  const control = path.join(work, "control");
  await run("dpkg-deb", ["-e", deb, control]);
  assert.deepEqual((await readdir(control)).sort(), ["control", "md5sums"]);
});

test("plain installs made at the same time from one build folder each name their own program", async () => {
  for (const prefix of PREFIXES) {
    const entry = await readFile(path.join(work, prefix, "share/applications/com.orvenko.pavlune.desktop"), "utf8");
    assert.ok(entry.includes(`\nExec="${path.join(work, prefix)}/bin/pavlune" %u\n`), `${prefix}: ${entry}`);
  }
});

test("making the package leaves the manifest of the plain installs before it alone", async () => {
  // The manifest is what a plain install is removed by.
  const manifest = await readFile(path.join(buildDir, "install_manifest.txt"), "utf8");
  assert.doesNotMatch(manifest, /^\/usr\/bin\/pavlune$/m);
});

test("the unpacked desktop entry starts the packaged program, handles the link scheme and validates", async () => {
  const root = path.join(work, "root");
  await run("dpkg-deb", ["-x", deb, root]);
  const entry = await readFile(path.join(root, ENTRY), "utf8");
  assert.ok(entry.includes('\nExec="/usr/bin/pavlune" %u\n'), entry);
  assert.match(entry, /^MimeType=x-scheme-handler\/orvenko-pavlune;$/m);
  assert.match(entry, /^StartupWMClass=com\.orvenko\.pavlune$/m, "the windows' class finds the entry");
  assert.match(entry, /^Icon=com\.orvenko\.pavlune$/m);
  const { stdout, stderr } = await run("desktop-file-validate", [path.join(root, ENTRY)]);
  assert.equal(stdout + stderr, "");
  for (const size of ICON_SIZES) {
    const png = await readFile(path.join(root, iconPath(size)));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], iconPath(size));
  }
});
