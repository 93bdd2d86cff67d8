// End to end on an installed copy: `cmake --install` into a fresh prefix (with a blank in its path),
// then a link of the program's scheme opened the way the desktop opens it, with `gio open`. The
// desktop finds the handler through the installed desktop entry, starts it as a second launch, and
// the running program's main page goes to the link's route.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { eventually, startProgram } from "./harness.mjs";

const run = promisify(execFile);
const buildDir = process.env.PAVLUNE_BUILD_DIR;
let prefix;
let app;
let desktopEnv;

before(async () => {
  prefix = await mkdtemp(path.join(tmpdir(), "pavlune prefix "));
  await run("cmake", ["--install", buildDir, "--prefix", prefix]);
  // The installed entry is found where the desktop looks for applications.
  desktopEnv = { ...process.env, XDG_DATA_DIRS: `${prefix}/share:/usr/local/share:/usr/share` };
  app = await startProgram({ program: path.join(prefix, "bin", "pavlune"), service: process.env.PAVLUNE_SERVICE });
  await app.switchTo("main");
});

after(async () => {
  await app?.stop();
  if (prefix) await rm(prefix, { recursive: true, force: true });
});

test("the installed entry handles the program's link scheme", async () => {
  const { stdout } = await run("gio", ["mime", "x-scheme-handler/orvenko-pavlune"], { env: desktopEnv });
  assert.match(stdout, /Default application for .*: com\.orvenko\.pavlune\.desktop/);
  const entry = await readFile(path.join(prefix, "share/applications/com.orvenko.pavlune.desktop"), "utf8");
  assert.match(entry, /^MimeType=x-scheme-handler\/orvenko-pavlune;$/m);
  assert.match(entry, /^StartupWMClass=com\.orvenko\.pavlune$/m, "the windows' class finds the entry");
  assert.ok(entry.includes(`\nExec="${prefix}/bin/pavlune" %u\n`), entry);
});

test("the icon is installed at every size of the icon theme", async () => {
  for (const size of [16, 24, 32, 48, 64, 256]) {
    const png = await readFile(path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/com.orvenko.pavlune.png`));
    // The PNG header's width and height.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
  }
  assert.ok((await readdir(path.join(prefix, "share/icons/hicolor"))).includes("icon-theme.cache"));
});

test("gio open on a link reaches the running program and its main page goes there", async () => {
  await app.exec(`location.hash = "#/";`);
  await run("gio", ["open", "orvenko-pavlune://recipe?id=1"], { env: desktopEnv });
  await eventually(() => app.exec(`return location.hash === "#/recipe?id=1";`), {
    timeoutMs: 15000,
    what: "the main page at the link's route",
  });
});
