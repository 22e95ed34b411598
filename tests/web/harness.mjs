// What the browser tests share: a demo installation, varn-web serving it,
// Debian's chromium driven by puppeteer-core, the screen read from xterm.js's
// own buffer, and the game's files read back.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const require = createRequire(path.join(ROOT, "web", "package.json"));
export const puppeteer = require("puppeteer-core");
export const WebSocket = require("ws");

export const VARN = process.env.VARN_BINARY || path.join(ROOT, "build", "apps", "varn");
export const PATIENCE_MS = 20000;
export const RECORD_SIZE = 236;
export const GOLD = 109;
export const GEMS = 156;

export function which(program) {
  for (const dir of (process.env.PATH || "").split(":")) {
    const candidate = path.join(dir || ".", program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

export function scratch(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `varn-web-${tag}-`));
}

// A demo LORD installation with the game's directory beside it.
export function installation(tag, extra = []) {
  const dir = scratch(tag);
  execFileSync("python3", [path.join(ROOT, "demo", "make_demo.py"), dir, "--player=0", "--remote", "--fresh",
    ...extra], { stdio: "ignore" });
  fs.copyFileSync(VARN, path.join(dir, "varn", "varn"));
  fs.chmodSync(path.join(dir, "varn", "varn"), 0o755);
  return { dir, lord: path.join(dir, "lord"), game: path.join(dir, "varn") };
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// varn-web on an installation; resolves once it says where it serves.
export async function startServer(install, args = []) {
  const port = await freePort();
  const child = spawn(path.join(ROOT, "scripts", "varn-web"), ["--lord-dir", install.lord, "--game-dir", install.game,
    "--listen", `127.0.0.1:${port}`, "--web-root", path.join(ROOT, "web"), ...args],
  { stdio: ["ignore", "pipe", "pipe"] });
  const server = { child, port, url: `http://127.0.0.1:${port}/`, out: "", err: "", watch: {} };
  child.stdout.on("data", (d) => { server.out += d; });
  child.stderr.on("data", (d) => {
    server.err += d;
    // Whole lines only: a chunk may end inside an address.
    for (const m of String(server.err).matchAll(/node (\d+): .* watch at (\S+)\n/g)) server.watch[m[1]] = m[2];
  });
  server.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  await until(() => server.out.includes("VARN is served at") || child.exitCode !== null, "varn-web to listen");
  if (child.exitCode !== null) throw new Error(`varn-web ended at start: ${server.err}`);
  return server;
}

export async function stopServer(server, signal = "SIGTERM") {
  if (server.child.exitCode === null && server.child.signalCode === null) server.child.kill(signal);
  return server.exited;
}

// Polls until ready() holds; a bound on the wait, never a time measured.
export async function until(ready, what, patience = PATIENCE_MS) {
  const deadline = Date.now() + patience;
  for (;;) {
    const value = await ready();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function launchBrowser() {
  const chromium = which("chromium");
  const profile = scratch("profile");
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  // Chromium will not start as root with its sandbox; nobody else loses it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  browser.profile = profile;
  return browser;
}

export async function closeBrowser(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
}

export async function screen(page) {
  return page.evaluate(() => window.varnScreenText());
}

export async function waitForScreen(page, text, what) {
  try {
    await page.waitForFunction((t) => window.varnScreenText && window.varnScreenText().includes(t),
      { timeout: PATIENCE_MS, polling: 50 }, text);
  } catch (error) {
    const line = await lineState(page).catch(() => ({}));
    throw new Error(`${what}: the screen never showed ${JSON.stringify(text)} (line ${line.state}, code ${line.code}); `
      + `it shows:\n${await screen(page)}`);
  }
}

export async function lineState(page) {
  return page.evaluate(() => ({ state: window.varnLine.state, code: window.varnLine.closeCode,
    notice: document.getElementById("notice").classList.contains("shown")
      ? document.getElementById("notice").textContent : "" }));
}

export async function waitForClose(page, what) {
  await page.waitForFunction(() => window.varnLine && window.varnLine.state === "closed",
    { timeout: PATIENCE_MS, polling: 50 }).catch(async () => {
    throw new Error(`${what}: the line never closed; the screen:\n${await screen(page)}`);
  });
  return lineState(page);
}

export function record(install, index) {
  const data = fs.readFileSync(path.join(install.lord, "PLAYER.DAT"));
  const r = data.subarray(index * RECORD_SIZE, (index + 1) * RECORD_SIZE);
  return { bytes: Buffer.from(r), gold: r.readInt32LE(GOLD), gems: r.readUInt16LE(GEMS), size: data.length };
}

// The visited-today flag of a record in VARN.DAT (false when the file is not
// there): one byte a record after the file's 256-byte head, 1 when set.
export const VISIT_FLAGS = 256;
export function visited(install, index) {
  const file = path.join(install.game, "VARN.DAT");
  if (!fs.existsSync(file)) return false;
  return fs.readFileSync(file)[VISIT_FLAGS + index] === 1;
}

// A joust played from the Death Knight Arena's prompt; the award in gold, or 0
// for a lost joust, as the screen says.
export async function joust(typeKey, readScreen, waitFor) {
  await typeKey("D");
  await waitFor("(J,S,Q)", "the Death Knight Arena");
  await typeKey("J");
  await waitFor("ight: ", "the joust");
  await typeKey("L");
  await waitFor("<MORE>", "the joust's result");
  const text = await readScreen();
  const award = /Your award is\s+([\d,]+) gold/.exec(text.replace(/\n/g, " "));
  if (!award && !text.includes("Tough luck")) throw new Error(`no joust result on the screen:\n${text}`);
  return award ? Number(award[1].replace(/,/g, "")) : 0;
}

export function processesOf(pid) {
  // Every process whose parent chain leads to pid, from /proc.
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone
    }
  }
  const out = [];
  for (const [child] of parents) {
    for (let p = parents.get(child); p; p = parents.get(p)) {
      if (p === pid) { out.push(child); break; }
    }
  }
  return out;
}

export function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

export function commandLine(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
  } catch {
    return [];
  }
}
